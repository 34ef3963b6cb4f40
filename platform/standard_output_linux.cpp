// Standard output on Linux passes bytes unchanged already.
#include "platform/standard_output.h"

void SetStandardOutputBinary() {}
