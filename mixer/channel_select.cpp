#include "mixer/channel_select.h"

#include <algorithm>

#include "mixer/mix_voices.h"
#include "mixer/voice.h"

namespace {

std::uint32_t heardChannels = EveryChannel;

// A stretch is at most one block (884 frames at 44100 Hz); a longer one is
// run through this buffer in pieces.
constexpr std::int32_t DiscardFrames = 2048;
alignas(32) float discard[2 * DiscardFrames];

// Channel c plays on slot c and on its twin c + 32, which takes over the
// channel's next note while the old one ramps out.
std::uint64_t SlotsOf(std::uint32_t channels) {
    return static_cast<std::uint64_t>(channels) | (static_cast<std::uint64_t>(channels) << 32);
}

}  // namespace

void SetHeardChannels(std::uint32_t channels) { heardChannels = channels; }

std::uint32_t HeardChannels() { return heardChannels; }

void MixHeardVoices(float* buffer, std::int32_t frameCount) {
    if (heardChannels == EveryChannel) {
        MixVoices(buffer, frameCount);
        return;
    }
    const std::uint64_t heard = SlotsOf(heardChannels);
    MixVoiceSlots(buffer, frameCount, heard);
    for (std::int32_t done = 0; done < frameCount;) {
        const std::int32_t frames = std::min(frameCount - done, DiscardFrames);
        std::fill(discard, discard + 2 * frames, 0.0f);
        MixVoiceSlots(discard, frames, ~heard);
        done += frames;
    }
}
