// Reference renders: the first seconds of the stored song with its text and of
// every test module (one with a letter text as well) must come out as the
// exact bytes recorded here. Any change to the engine that alters a single
// sample of these streams shows up as a changed digest; speed-ups and
// refactorings must leave every digest as it is.
//
// To record the digests after an intended change of sound, run
//   GUNTAVEL_PRINT_DIGESTS=1 ./guntavel_tests --gtest_filter='ReferenceRender*'
// and copy the printed table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/offline_render.h"
#include "module/xm_reader.h"
#include "player/letter_track.h"
#include "support/xm_writer.h"

namespace {

constexpr std::int64_t FramesPerSecond = 44100;

// FNV-1a over the little-endian bytes of the stream.
std::uint64_t StreamDigest(const std::vector<std::int16_t>& samples) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        for (const std::uint8_t byte : {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::vector<std::uint8_t> ReadModule(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t RenderDigest(const std::vector<std::uint8_t>& module, std::span<const std::uint8_t> text,
                           std::int64_t seconds) {
    PrepareLetterText(text);
    Song* song = LoadXmBytes(module);
    if (song == nullptr) return 0;
    std::vector<std::int16_t> samples;
    const bool rendered = RenderOffline(song, seconds * FramesPerSecond, samples);
    SongFree(song);
    PrepareLetterText({});
    return rendered ? StreamDigest(samples) : 0;
}

// Digests of today's streams, keyed by the module's name under the test
// modules folder ("stored song" is the program's own song and text).
const std::map<std::string, std::uint64_t>& RecordedDigests() {
    static const std::map<std::string, std::uint64_t> digests = {
#include "reference_render_digests.inc"
    };
    return digests;
}

void CheckDigest(const std::string& name, std::uint64_t digest) {
    if (std::getenv("GUNTAVEL_PRINT_DIGESTS") != nullptr) {
        std::printf("        {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(digest));
        return;
    }
    const auto found = RecordedDigests().find(name);
    ASSERT_NE(found, RecordedDigests().end()) << "no recorded digest for " << name;
    EXPECT_EQ(digest, found->second) << name << " renders other bytes than recorded";
}

const std::filesystem::path ModulesDir = GUNTAVEL_CORPUS_DIR;

}  // namespace

TEST(ReferenceRender, StoredSongWithItsText) {
    const std::vector<std::uint8_t> song(embeddedSong, embeddedSong + embeddedSongSize);
    const std::span<const std::uint8_t> text(embeddedText, static_cast<std::size_t>(embeddedTextSize));
    CheckDigest("stored song", RenderDigest(song, text, 30));
}

TEST(ReferenceRender, ModuleWithALetterText) {
    const std::string letters = "kcqx 1 2 3 ab-- melodi uj hello-world, sing along! aa--bb--cc";
    const std::vector<std::uint8_t> text(letters.begin(), letters.end());
    CheckDigest("drozerix_-_bit_loader.xm + text",
                RenderDigest(ReadModule(ModulesDir / "drozerix_-_bit_loader.xm"), text, 20));
}

TEST(ReferenceRender, EveryTestModule) {
    ASSERT_TRUE(std::filesystem::is_directory(ModulesDir)) << "no test modules at " << ModulesDir;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ModulesDir)) {
        if (entry.path().extension() == ".xm") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const std::string name = std::filesystem::relative(path, ModulesDir).generic_string();
        const std::int64_t seconds = path.parent_path() == ModulesDir ? 20 : 8;
        CheckDigest(name, RenderDigest(ReadModule(path), {}, seconds));
    }
}
