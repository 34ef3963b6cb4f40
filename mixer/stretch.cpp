// Stretch planning is defined inline in stretch.h, where the voice mixer's
// loop can see it. What is checked here once: the substitute step has an
// 8.24 form, so a stretch is never sized by a zero step.
#include "mixer/stretch.h"

static_assert((SubstituteStepFrac >> 8) != 0);
