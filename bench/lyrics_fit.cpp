// How well lyrics fit the stored song: for each lyric file, sings it and
// plays the result through the real renderer, then counts per pass the
// sung notes whose whole syllable arrives on the note (and those whose
// placed letters do, when a syllable had to be shortened).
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
    for (std::int32_t pass = 0; pass < LearntPasses; ++pass) {
        const SungCheck whole = CheckSungNotes(song, melody, heardOnTick, sung.meant, reads, pass);
        const SungCheck placed = CheckSungNotes(song, melody, heardOnTick, sung.placed, reads, pass);
        std::printf("%s pass %d: %d of %d notes sing their whole syllable (%.1f %%), %d of %d their placed letters\n",
                    path.c_str(), pass + 1, whole.correct, whole.notes, 100.0 * whole.correct / whole.notes,
                    placed.correct, placed.notes);
        if (pass == 0) {
            for (const std::string& f : whole.failures) std::printf("    %s\n", f.c_str());
        }
    }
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
