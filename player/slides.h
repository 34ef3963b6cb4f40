// Bounded changes of a channel's volume and the fade-out step, shared by the
// row tick and the later ticks.
#pragma once

#include <cstdint>

#include "module/song.h"
#include "player/channel.h"

inline constexpr std::int32_t MaxChannelVolume = 64;

// Pitch and panning slides without a bound of their own (portamento down,
// the fine slides, the volume column's panning slides) can run for hours in
// a looping song; they stop at the ends of the 32-bit range instead of
// wrapping round to the opposite pitch or side.
inline std::int32_t SaturatingAdd(std::int32_t value, std::int32_t amount) {
    const std::int64_t sum = static_cast<std::int64_t>(value) + amount;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(sum);
}

// Slides stop at 64; a volume set above 64 by Cxx comes down to 64 on the
// first upward slide.
inline void SlideVolumeUp(Channel& channel, std::int32_t amount) {
    const std::int32_t volume = channel.volume + amount;
    channel.volume = volume > MaxChannelVolume ? MaxChannelVolume : volume;
    channel.flags |= VolumeChanged;
}

inline void SlideVolumeDown(Channel& channel, std::int32_t amount) {
    const std::int32_t volume = channel.volume - amount;
    channel.volume = volume < 0 ? 0 : volume;
    channel.flags |= VolumeChanged;
}

// The volume column's panning slides have no bound of their own: the voice
// update clamps the panning it derives to 0..255.
inline void SlidePanningUnbounded(Channel& channel, std::int32_t amount) {
    channel.panning = SaturatingAdd(channel.panning, amount);
    channel.flags |= PanningChanged;
}

// After a key-off the channel fades by the instrument's step on every tick,
// with or without a volume envelope.
inline void ApplyFadeout(Channel& channel, const Instrument& instrument) {
    const std::int32_t fadeout = channel.fadeout - instrument.fadeout;
    channel.fadeout = fadeout < 0 ? 0 : fadeout;
    channel.flags |= VolumeChanged;
}
