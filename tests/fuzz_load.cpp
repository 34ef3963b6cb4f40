// libFuzzer harness for the loader: arbitrary bytes through the memory
// stream, with and without a sample-load callback. A song that loads must be
// structurally sound; every song is released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "tests/support/song_sanity.h"

namespace {

// Writes exactly the byte count it is given, as a callback must; the address
// sanitizer reports it if the buffer is smaller.
void FillSampleBuffer(void* buffer, std::int32_t byteCount, std::int32_t bits, std::int32_t instrument,
                      std::int32_t sample) {
    if (byteCount > 0) std::memset(buffer, (bits + instrument + sample) & 0xFF, static_cast<std::size_t>(byteCount));
}

void LoadAndFree(const std::uint8_t* data, std::int32_t size, SampleLoadCallback callback) {
    MemoryStreamSetData(data, size);
    Song* song = SongLoad(nullptr, callback);
    if (song == nullptr) return;
    if (!SongDefect(song, false).empty()) std::abort();
    SongFree(song);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 24) return 0;
    InstallMemoryStream();
    LoadAndFree(data, static_cast<std::int32_t>(size), nullptr);
    LoadAndFree(data, static_cast<std::int32_t>(size), FillSampleBuffer);
    return 0;
}
