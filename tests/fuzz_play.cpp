// libFuzzer harness for playback: the input is a module followed by a letter
// text, and the last byte gives the text's length (the text is the bytes just
// before it). A module that loads is played for a few thousand frames with
// that text, so the sequencer, the letter track and the mixer all meet what a
// hostile file can ask for: extreme tempos and speeds, huge or empty loops,
// odd envelopes, jumps and loops in any combination.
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

namespace {

// Eight blocks of 884 frames: long enough for dozens of ticks at high tempos,
// short enough to keep thousands of inputs a second.
constexpr int BlocksPerInput = 8;

struct Split {
    std::span<const std::uint8_t> module;
    std::span<const std::uint8_t> text;
};

Split SplitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::size_t textLength = std::min<std::size_t>(data[size - 1], size - 1);
    const std::size_t moduleLength = size - 1 - textLength;
    return {{data, moduleLength}, {data + moduleLength, textLength}};
}

// The same order of steps as the output thread: the play block index follows
// the fill index, so the letter track reads the block just rendered.
void PlayBlocks(Song* song) {
    if (!ResetPlayback(song) || !AllocateRing()) {
        ReleasePlayback();
        return;
    }
    for (int k = 0; k < BlocksPerInput; ++k) {
        SetPlayBlockIndex(ring.fillIndex);
        RenderBlock();
    }
    ReleasePlayback();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 24) return 0;
    const Split input = SplitInput(data, size);
    InstallMemoryStream();
    MemoryStreamSetData(input.module.data(), static_cast<std::int32_t>(input.module.size()));
    Song* song = SongLoad(nullptr, nullptr);
    if (song == nullptr) return 0;
    if (!SongDefect(song, false).empty()) std::abort();
    PrepareLetterText(input.text);
    PlayBlocks(song);
    SongFree(song);
    return 0;
}
