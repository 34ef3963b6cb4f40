// The two period scales. A song uses one of them throughout, chosen by bit 0
// of its flags; on both a larger period is a lower pitch.
#include "player/periods.h"

#include <cmath>

#include "common/numeric.h"

namespace {

// 1/12 as a single-precision constant: the semitone exponent is taken with
// this rounding, and the table of Amiga periods depends on it.
constexpr double TwelfthSingle = static_cast<double>(0.0833333358f);

// Period k semitones above the scale's floor: 13.375 x 2^(k/12), truncated.
std::int32_t AmigaSemitone(std::int32_t k) {
    return TruncateToInt32(std::pow(2.0, static_cast<double>(k) * TwelfthSingle) * 13.375);
}

}  // namespace

std::int32_t LinearPeriod(std::int32_t realNote, std::int32_t finetune) {
    // 64 period units per semitone; the finetune moves by half a unit per step.
    return 7680 - 64 * realNote - finetune / 2;
}

std::int32_t AmigaPeriod(std::int32_t note, std::int32_t finetune) {
    const std::int32_t base = AmigaSemitone(132 - note);
    // A negative finetune leans toward the semitone below (the longer period),
    // a positive one toward the semitone above. Note 0 has no semitone below
    // on this scale and uses the one above for either sign.
    std::int32_t neighbour;
    std::int32_t amount;
    if (finetune < 0 && note != 0) {
        neighbour = AmigaSemitone(133 - note);
        amount = -finetune;
    } else {
        neighbour = AmigaSemitone(131 - note);
        amount = finetune;
    }
    return base + ((base - neighbour) * amount) / -128;
}
