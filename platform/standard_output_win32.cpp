// Standard output on Windows starts in text mode; binary mode passes bytes
// unchanged.
#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void SetStandardOutputBinary() { _setmode(_fileno(stdout), _O_BINARY); }
