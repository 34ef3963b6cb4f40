// How well lyrics fit the stored song: for each lyric file, sings it and
// plays the result through the real renderer, then sorts every time a note
// with a syllable sounds, pass by pass:
//   whole     the voice sings the syllable's sounds and nothing else;
//   placed    it sings the letters placed for the note (the whole syllable,
//             or the syllable shortened where the note's rows cannot hold
//             it), and nothing else;
//   held      it sings the placed letters after holding the sound the note
//             before ended on: the note's first ticks read a letter the note
//             before also reads (the letter track lags the row by a tick or
//             two), which stays empty so that no sound leaks across notes;
//   missed    anything else, listed below the pass (at most eight).
// During the ring's first fill (the first blocks of the song, about 2 s)
// every tick reads the letters of the song's first rows, so notes there
// sing whatever those letters are: their misses are counted apart.
//
//   build/guntavel_lyrics_fit [--language CODE] [--song FILE.xm --voice-channel N] WORDS.txt...
//   build/guntavel_lyrics_fit bench/lyrics/*.txt      (three texts of our own)
// With --song the module is given a voice on channel N (from 1) first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "letters/heard.h"
#include "letters/letter_timing.h"
#include "letters/melody.h"
#include "letters/sing.h"
#include "letters/speech.h"
#include "letters/voice_graft.h"
#include "mixer/offline_render.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"

namespace {

std::vector<std::int32_t> heardOnTick;
std::int32_t voiceChannel = 0;
std::string modulePath;
std::int32_t moduleChannel = 0;

void RecordingTick(Song* song) {
    SongTick(song);
    const std::int32_t instrument = channelTable[voiceChannel].instrument;
    heardOnTick.push_back(instrument < 23 ? instrument : MelodyInstrumentSound);
}

struct PassFigures {
    std::int32_t notes = 0, whole = 0, placed = 0, held = 0, missed = 0, missedInFirstFill = 0;
    std::vector<std::string> misses;
};

std::string Shown(const Song* song, const std::vector<std::int32_t>& sounds) {
    std::string text;
    for (const std::int32_t s : sounds) {
        char shown = '?';
        for (std::int32_t k = 21; k >= 0 && s >= 0 && s < song->instrumentCount; --k) {
            const std::uint8_t b = song->instruments[s].name[k];
            if (b >= 0x21 && b < 0x7F) shown = static_cast<char>(b);
        }
        text += shown;
    }
    return text;
}

// Sorts one sounding into the figures of its pass (see the file's head).
void Judge(const Song* song, const TickRead& start, const NoteSounding& n, const SungLyrics& sung, PassFigures& f) {
    const std::vector<std::int32_t> heard = HeardDuring(heardOnTick, n.first, n.end);
    const std::vector<std::int32_t> placed = SoundsOf(song, sung.placed[static_cast<std::size_t>(n.note)]);
    ++f.notes;
    if (heard == SoundsOf(song, sung.meant[static_cast<std::size_t>(n.note)])) ++f.whole;
    if (heard == placed) {
        ++f.placed;
        return;
    }
    const bool held = n.first > 0 && !heard.empty() && heard.front() == heardOnTick[n.first - 1] &&
                      std::vector<std::int32_t>(heard.begin() + 1, heard.end()) == placed;
    if (held) {
        ++f.held;
        return;
    }
    ++f.missed;
    if (start.firstFill) ++f.missedInFirstFill;
    if (f.misses.size() < 8) {
        f.misses.push_back("order " + std::to_string(start.order) + " row " + std::to_string(start.row) + ": placed \"" +
                           sung.placed[static_cast<std::size_t>(n.note)] + "\" of \"" +
                           sung.meant[static_cast<std::size_t>(n.note)] + "\", heard \"" + Shown(song, heard) + "\"" +
                           (start.firstFill ? " (first fill)" : ""));
    }
}

void ReportPass(const std::string& path, const Song* song, const Melody& melody, const std::vector<TickRead>& reads,
                const SungLyrics& sung, std::int32_t pass) {
    PassFigures f;
    for (const NoteSounding& n : melody.soundings) {
        if (reads[n.first].pass == pass && !sung.meant[static_cast<std::size_t>(n.note)].empty()) {
            Judge(song, reads[n.first], n, sung, f);
        }
    }
    std::printf("%s pass %d: %d notes with a syllable sounded; %d sing it whole (%.1f %%), %d their placed letters "
                "(%.1f %%), %d more after the held sound, %d missed (%d in the ring's first fill)\n",
                path.c_str(), pass + 1, f.notes, f.whole, f.notes > 0 ? 100.0 * f.whole / f.notes : 0.0, f.placed,
                f.notes > 0 ? 100.0 * f.placed / f.notes : 0.0, f.held, f.missed, f.missedInFirstFill);
    for (const std::string& m : f.misses) std::printf("    missed: %s\n", m.c_str());
}

void Measure(const std::string& path, const std::string& language) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::vector<LyricLine> lines = SyllablesOfLyrics(SplitLyrics(text), language);
    std::vector<std::uint8_t> grafted;
    if (!modulePath.empty()) {
        std::ifstream file(modulePath, std::ios::binary);
        const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(file)), {});
        std::string error;
        if (!GraftVoice(std::span(embeddedSong, static_cast<std::size_t>(embeddedSongSize)), module, moduleChannel,
                        grafted, error)) {
            std::printf("%s: %s\n", modulePath.c_str(), error.c_str());
            return;
        }
        MemoryStreamSetData(grafted.data(), static_cast<std::int32_t>(grafted.size()));
    } else {
        MemoryStreamSetData(embeddedSong, embeddedSongSize);
    }
    InstallMemoryStream();
    Song* song = SongLoad(nullptr, nullptr);
    voiceChannel = modulePath.empty() ? FindVoiceChannel(song) : moduleChannel;
    SungLyrics sung;
    std::string error;
    if (!SingLyrics(song, voiceChannel, lines, sung, error)) {
        std::printf("%s: %s\n", path.c_str(), error.c_str());
        SongFree(song);
        return;
    }
    std::vector<TickRead> reads;
    LearnLetterTiming(song, LearntPasses, MostLearntTicks, reads);
    Melody melody;
    FindMelody(song, voiceChannel, reads, melody);
    std::int64_t frames = 0;
    for (const TickRead& r : reads) frames += r.frames;
    PrepareLetterText(std::vector<std::uint8_t>(sung.letterText.begin(), sung.letterText.end()));
    heardOnTick.clear();
    song->tickCallback = RecordingTick;
    std::vector<std::int16_t> pcm;
    RenderOffline(song, frames, pcm);
    const std::int32_t passes = reads.empty() ? 0 : reads.back().pass + 1;
    for (std::int32_t pass = 0; pass < passes; ++pass) ReportPass(path, song, melody, reads, sung, pass);
    SongFree(song);
}

}  // namespace

int main(int argc, char** argv) {
    std::string language = DefaultLanguage;
    int first = 1;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        if (std::strcmp(argv[first], "--language") == 0) language = argv[first + 1];
        if (std::strcmp(argv[first], "--song") == 0) modulePath = argv[first + 1];
        if (std::strcmp(argv[first], "--voice-channel") == 0) moduleChannel = std::atoi(argv[first + 1]) - 1;
        first += 2;
    }
    std::string error;
    if (OpenSpeech(language, error) != SpeechStatus::Ready) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (int i = first; i < argc; ++i) Measure(argv[i], language);
    return 0;
}
