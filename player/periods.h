#pragma once

#include <cstdint>

// Period of a note on the linear scale: 7680 - 64 x note - finetune / 2.
std::int32_t LinearPeriod(std::int32_t realNote, std::int32_t finetune);
// Period of a note on the Amiga scale, moved toward a neighbour by the finetune.
std::int32_t AmigaPeriod(std::int32_t note, std::int32_t finetune);
