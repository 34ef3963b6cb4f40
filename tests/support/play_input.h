// One input of the playback fuzzer: a module followed by a letter text, the
// last byte giving the text's length (the text is the bytes just before
// it). Header-only, so the fuzzing harness and the unit tests that replay
// its findings share it without the test support library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mixer/playback.h"
#include "mixer/render.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "player/letter_track.h"
#include "tests/support/song_sanity.h"

namespace play_input {

// Eight blocks of 884 frames: long enough for dozens of ticks at high
// tempos (thousands at the highest), short enough for hundreds of inputs a
// second under the sanitizers.
inline constexpr int BlocksPerInput = 8;

struct Split {
    std::span<const std::uint8_t> module;
    std::span<const std::uint8_t> text;
};

inline Split SplitInput(std::span<const std::uint8_t> input) {
    if (input.empty()) return {};
    const std::size_t textLength = std::min<std::size_t>(input.back(), input.size() - 1);
    const std::size_t moduleLength = input.size() - 1 - textLength;
    return {input.first(moduleLength), input.subspan(moduleLength, textLength)};
}

// The same order of steps as the output thread: the play block index follows
// the fill index, so the letter track reads the block just rendered.
inline void PlayBlocks(Song* song, int blocks) {
    if (!ResetPlayback(song) || !AllocateRing()) {
        ReleasePlayback();
        return;
    }
    for (int k = 0; k < blocks; ++k) {
        SetPlayBlockIndex(ring.fillIndex);
        RenderBlock();
    }
    ReleasePlayback();
}

// Loads the module part; a song that loads must be sound, and is played with
// the text. Returns whether it loaded. The text is left in the letter buffer.
inline bool LoadAndPlay(std::span<const std::uint8_t> input) {
    const Split split = SplitInput(input);
    InstallMemoryStream();
    MemoryStreamSetData(split.module.data(), static_cast<std::int32_t>(split.module.size()));
    Song* song = SongLoad(nullptr, nullptr);
    if (song == nullptr) return false;
    if (!SongDefect(song, false).empty()) std::abort();
    PrepareLetterText(split.text);
    PlayBlocks(song, BlocksPerInput);
    SongFree(song);
    return true;
}

}  // namespace play_input
