#pragma once

#include "module/song.h"

// The sequencer's work on every tick but the row tick.
void TickEffects(Song* song);
