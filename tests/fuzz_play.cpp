// libFuzzer harness for playback: the input is a module followed by a letter
// text (see support/play_input.h). A module that loads is played for a few
// thousand frames with that text, so the sequencer, the letter track and the
// mixer all meet what a hostile file can ask for: extreme tempos and speeds,
// huge or empty loops, odd envelopes, jumps and loops in any combination.
#include <cstddef>
#include <cstdint>

#include "tests/support/play_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 24) return 0;
    play_input::LoadAndPlay({data, size});
    return 0;
}
