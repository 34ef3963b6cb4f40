// Which channels are heard (for stems: one channel alone, or the song
// without some of them). A channel that is not heard still plays: its voices
// advance, ramp and end exactly as when heard, so the song runs the same and
// the heard channels come out with the same bits as in the whole mix; its
// sound is only left out of the sum.
#pragma once

#include <cstdint>

// Bit c set: channel c (0-based) is heard. Set before playback starts.
inline constexpr std::uint32_t EveryChannel = 0xFFFFFFFFu;
void SetHeardChannels(std::uint32_t channels);
std::uint32_t HeardChannels();

// Adds frameCount frames of the heard channels' voices into buffer and runs
// the other voices over the same frames into a buffer that is thrown away.
void MixHeardVoices(float* buffer, std::int32_t frameCount);
