// songbuilder OUTDIR [--report]
//
// Synthesises the song's samples, composes the patterns and the lyrics, and
// writes OUTDIR/song.xm and OUTDIR/lyrics.txt. The output is a pure function
// of this program: no clock, no random device, no outside data. With
// --report it also measures the samples and plays the result through the
// engine to check that every sung note carries its syllable, and writes
// OUTDIR/LINES.json: the sung lines with their times and words, for a
// listener checking how well the words are understood.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/songbuilder/lines_json.h"
#include "tools/songbuilder/report.h"
#include "tools/songbuilder/song_assembly.h"

namespace {

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--report") != 0)) {
        std::fprintf(stderr, "usage: songbuilder OUTDIR [--report]\n");
        return 2;
    }
    BuiltSong song;
    std::string error;
    if (!BuildSong(song, error)) {
        std::fprintf(stderr, "songbuilder: %s\n", error.c_str());
        return 1;
    }
    const std::string dir = argv[1];
    if (!WriteFile(dir + "/song.xm", song.xmBytes.data(), song.xmBytes.size()) ||
        !WriteFile(dir + "/lyrics.txt", song.text.data(), song.text.size())) {
        std::fprintf(stderr, "songbuilder: cannot write into %s\n", dir.c_str());
        return 1;
    }
    if (argc == 3) {
        const std::string lines = LinesJson(song);
        if (!WriteFile(dir + "/LINES.json", lines.data(), lines.size())) {
            std::fprintf(stderr, "songbuilder: cannot write into %s\n", dir.c_str());
            return 1;
        }
        return PrintReport(song) ? 0 : 1;
    }
    return 0;
}
