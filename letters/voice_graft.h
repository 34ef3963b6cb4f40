// Giving any XM module a voice: the phoneme instruments and the melody
// instrument of a singing song are put in front of the module's own
// instruments, and one channel of the module is turned into the voice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The singing song contributes its first 24 instruments (23 phonemes, then
// "melodi"); they become instruments 1-24 of the result. The module's own
// instruments follow from 25 on, renumbered in every pattern cell, and every
// note of channel `voiceChannel` (0-based) plays "melodi". The result is a
// complete XM file in `out`. On failure `out` is left empty and `error`
// holds a one-line reason (channel outside the module, a channel without
// notes, more than 128 instruments, a module that cannot be read).
bool GraftVoice(std::span<const std::uint8_t> singingSong, std::span<const std::uint8_t> module,
                std::int32_t voiceChannel, std::vector<std::uint8_t>& out, std::string& error);
