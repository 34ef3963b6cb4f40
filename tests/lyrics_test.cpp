// Plain lyrics to a singing song: words to phoneme letters, syllables to
// notes, and the letters placed by the learnt timing sung by the real engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/status_line.h"
#include "data/embedded.h"
#include "letters/heard.h"
#include "letters/karaoke.h"
#include "letters/letter_timing.h"
#include "letters/lyrics.h"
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
#include "support/xm_writer.h"

namespace {

constexpr std::int32_t PhonemeCount = 23;

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Song* LoadStoredSong() {
    MemoryStreamSetData(embeddedSong, embeddedSongSize);
    InstallMemoryStream();
    return SongLoad(nullptr, nullptr);
}

std::string StoredWords() { return std::string(reinterpret_cast<const char*>(embeddedWords), static_cast<std::size_t>(embeddedWordsSize)); }

// The stored song's words as a user would type them: no syllable marks.
std::string PlainStoredWords() {
    std::string words = StoredWords();
    std::erase(words, '-');
    return words;
}

bool SpeechReady(const std::string& language) {
    std::string error;
    return OpenSpeech(language, error) == SpeechStatus::Ready;
}

std::string SyllablesText(const std::vector<LyricLine>& lines) {
    std::string text;
    for (const LyricLine& line : lines) {
        for (const LyricSyllable& s : line.syllables) text += (text.empty() ? "" : ".") + s.sounds.letters;
    }
    return text;
}

TEST(Lyrics, WordsBecomePhonemeLettersInSyllables) {
    struct Case {
        const char* language;
        const char* words;
        const char* syllables;
    };
    const Case cases[] = {
        {"en", "hello", "h2.lo"},            // a diphthong the voice has as one vowel
        {"en", "little every", "li.t2l.e.vri"},  // one consonant, or one that can start with r, begins the syllable
        {"en", "voice", "vojs"},             // a diphthong: two letters, the glide as j
        {"en", "church judge", "ts2ts.dzadz"},  // affricates: two consonants
        {"en", "thing", "tin"},              // th -> t, ng -> n
        {"en", "a song", "2.s3n"},           // words read together: "a" as in a sentence
        {"en", "numbers", "nam.b2z"},        // m b cannot begin a syllable together
        {"nb", "snø på", "sn2.po"},
        {"da", "sang om", "san.3m"},
        {"sv", "sång", "s3n"},
        {"de", "Zeit", "tsajt"},
    };
    for (const Case& c : cases) {
        if (!SpeechReady(c.language)) GTEST_SKIP() << "built without the speech library";
        EXPECT_EQ(SyllablesText(SyllablesOfLyrics(SplitLyrics(c.words), c.language)), c.syllables)
            << c.language << " " << c.words;
    }
}

TEST(Lyrics, LinesSkipHeadingsAndKeepTheirTextForDisplay) {
    const std::vector<LyricText> texts = SplitLyrics("(verse 1)\r\nHel-lo, world!\n\n  [chorus]\nit's  me\n");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Hel-lo, world!");
    ASSERT_EQ(texts[0].words.size(), 3u);
    EXPECT_EQ(texts[0].words[2].spelling, "world");
    EXPECT_EQ(texts[0].words[2].begin, 8u);
    EXPECT_EQ(texts[1].words[0].spelling, "it's");

    const std::vector<LyricLine> shown = HyphenatedLyrics("Hel-lo, ti-ny voice\n");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Hello, tiny voice");
    ASSERT_EQ(shown[0].syllables.size(), 5u);
    EXPECT_EQ(shown[0].text.substr(shown[0].syllables[1].begin, 2), "lo");
    EXPECT_EQ(shown[0].text.substr(shown[0].syllables[3].begin, 2), "ny");
}

std::vector<LyricLine> LinesOfSizes(std::vector<std::size_t> sizes) {
    std::vector<LyricLine> lines;
    for (const std::size_t n : sizes) lines.push_back({"", std::vector<LyricSyllable>(n, {Syllable{"a", 0}, 0, 0})});
    return lines;
}

// Notes are numbered 0.. in phrase order; the result lists line.syllable or
// "-" per note.
std::string Assigned(const std::vector<std::vector<std::int32_t>>& phrases, std::size_t notes,
                     const std::vector<std::size_t>& lineSizes, std::string* error = nullptr) {
    std::vector<NoteLyric> result;
    std::string message;
    if (!AssignSyllables(phrases, notes, LinesOfSizes(lineSizes), result, message)) {
        if (error != nullptr) *error = message;
        return "error";
    }
    std::string text;
    for (const NoteLyric& n : result) {
        text += n.line < 0 ? std::string("- ") : std::to_string(n.line) + "." + std::to_string(n.syllable) + " ";
    }
    return text;
}

TEST(Lyrics, EachLineStartsAPhrase) {
    const std::vector<std::vector<std::int32_t>> phrases = {{0, 1, 2, 3}, {4, 5}, {6, 7, 8}};
    // A short line leaves the rest of its phrase without syllables.
    EXPECT_EQ(Assigned(phrases, 9, {3, 2, 2}), "0.0 0.1 0.2 - 1.0 1.1 2.0 2.1 - ");
    // A long line goes on into the next phrase; the next line starts after it.
    EXPECT_EQ(Assigned(phrases, 9, {5, 3}), "0.0 0.1 0.2 0.3 0.4 - 1.0 1.1 1.2 ");
    // Two lines in one phrase without a rest: the second takes exactly the notes left.
    EXPECT_EQ(Assigned(phrases, 9, {2, 2, 2}), "0.0 0.1 1.0 1.1 2.0 2.1 - - - ");
    std::string error;
    EXPECT_EQ(Assigned(phrases, 9, {4, 2, 3, 1}, &error), "error");
    EXPECT_EQ(error, "the lyrics are too long for the song: 10 syllables in 4 lines, but the melody has 9 notes in "
                     "3 phrases");
    // Too few phrases for the lines: the lines follow one another instead.
    EXPECT_EQ(Assigned({{0, 1, 2, 3, 4, 5, 6, 7}}, 8, {3, 3}), "0.0 0.1 0.2 1.0 1.1 1.2 - - ");
    EXPECT_EQ(Assigned(phrases, 9, {3, 1, 4}), "0.0 0.1 0.2 1.0 2.0 2.1 2.2 2.3 - ");
}

TEST(Lyrics, StoredWordsFollowTheStoredMelody) {
    Song* song = LoadStoredSong();
    ASSERT_NE(song, nullptr);
    Karaoke karaoke;
    ASSERT_TRUE(ShowLyrics(song, FindVoiceChannel(song), HyphenatedLyrics(StoredWords()), karaoke));
    // The first verse starts two rows into order 1; the chorus right after
    // the verse's last note, with no rest between them.
    EXPECT_EQ(KaraokeText(karaoke, 1, 2, 60), "[Hel]lo, I am a tiny voice,");
    EXPECT_EQ(KaraokeText(karaoke, 1, 4, 60), "Hel[lo], I am a tiny voice,");
    EXPECT_EQ(KaraokeText(karaoke, 3, 0, 60), "[Sing] along, sing along,");
    // Before a line is sung (the intro, a rest) it is shown unmarked.
    EXPECT_EQ(KaraokeText(karaoke, 0, 0, 60), "Hello, I am a tiny voice,");
    EXPECT_EQ(KaraokeText(karaoke, 1, 33, 60), "made of letters, line by line,");
    // A line longer than the room is shown around the sung syllable.
    EXPECT_EQ(KaraokeText(karaoke, 1, 14, 12), "m a [ti]ny v");
    SongFree(song);
}

TEST(Lyrics, StatusLineKeepsItsWidthInColumnsForAnyLetters) {
    const std::string line = FormatKaraokeLine(83450, 3, 10, "sn\xC3\xB8 [p\xC3\xA5]");
    EXPECT_EQ(line.substr(0, 41), "   1:23.4  order   3  row  10  sn\xC3\xB8 [p\xC3\xA5]");
    EXPECT_EQ(line.size(), 79u + 2u);  // two letters of two bytes each, one column each
}

struct EngineTick {
    std::int32_t order;
    std::int32_t row;
    std::int32_t tick;
    std::int32_t instrument;
};
std::vector<EngineTick> engineTicks;
std::int32_t recordedChannel = 0;

void RecordingTick(Song* song) {
    const std::int32_t tick = song->tick;
    SongTick(song);
    engineTicks.push_back({song->orderIndex, song->row, tick, channelTable[recordedChannel].instrument});
}

// A letter for every index that the letter track reads back unchanged (no
// upper case, which it folds), so the letter read names its index.
std::uint8_t LetterNamingIndex(std::int32_t index) {
    static const std::string letters = [] {
        std::string s;
        for (int c = 0x21; c < 0x7F; ++c) {
            if (c < 'A' || c > 'Z') s += static_cast<char>(c);
        }
        return s;
    }();
    return static_cast<std::uint8_t>(letters[static_cast<std::size_t>(index) % letters.size()]);
}

std::vector<std::uint8_t> readLetters;

void RecordLetterRead(Song* song) {
    SongTick(song);
    readLetters.push_back(currentLetter);
}

// Learning the timing plays the song ahead; what that play changes, down to
// the finetune an E5x writes into the sample, is put back, so the render
// that follows is the one a letter text alone would give.
TEST(Lyrics, LearningTheTimingLeavesTheSongAsItWas) {
    XmModule m;
    m.channels = 1;
    XmPattern pattern;
    pattern.rows = 8;
    SetCell(pattern, 1, 0, 0, Cell(49, 1, 0, 0x0E, 0x5F));  // finetune set to +112 on the sample
    SetCell(pattern, 1, 4, 0, Cell(0, 0, 0, 0x0A, 0x04));   // a volume slide down
    m.patterns = {pattern};
    m.instruments = {OneSampleInstrument(RampSample(400, 1), "lead")};
    const std::vector<std::uint8_t> module = WriteXm(m);

    Song* fresh = LoadXmBytes(module);
    ASSERT_NE(fresh, nullptr);
    std::vector<std::int16_t> expected;
    ASSERT_TRUE(RenderOffline(fresh, 3 * 44100, expected));
    SongFree(fresh);

    Song* song = LoadXmBytes(module);
    ASSERT_NE(song, nullptr);
    const std::int8_t finetune = song->instruments[0].samples[0]->finetune;
    std::vector<TickRead> reads;
    ASSERT_TRUE(LearnLetterTiming(song, LearntPasses, MostLearntTicks, reads));
    EXPECT_EQ(song->instruments[0].samples[0]->finetune, finetune);
    std::vector<std::int16_t> rendered;
    ASSERT_TRUE(RenderOffline(song, 3 * 44100, rendered));
    EXPECT_TRUE(rendered == expected);
    SongFree(song);
}

// Other tempos, speeds and order lists: on every tick the learnt index is
// the letter the engine's letter track reads.
TEST(Lyrics, LearntTimingIsWhatTheEngineReadsForAnyModule) {
    for (const char* name : {"drozerix_-_crush.xm", "drozerix_-_dream_candy.xm", "drozerix_-_bit_loader.xm"}) {
        const std::string path = std::string(GUNTAVEL_CORPUS_DIR) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        std::vector<std::uint8_t> bytes(1 << 22);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        MemoryStreamSetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        InstallMemoryStream();
        Song* song = SongLoad(nullptr, nullptr);
        ASSERT_NE(song, nullptr) << name;
        std::vector<TickRead> reads;
        ASSERT_TRUE(LearnLetterTiming(song, 2, 6000, reads));
        std::int64_t frames = 0;
        std::vector<std::uint8_t> text;
        for (const TickRead& r : reads) frames += r.frames;
        for (std::int32_t i = 0; i < 40000; ++i) text.push_back(LetterNamingIndex(i));
        PrepareLetterText(text);
        readLetters.clear();
        song->tickCallback = RecordLetterRead;
        std::vector<std::int16_t> pcm;
        ASSERT_TRUE(RenderOffline(song, frames, pcm));
        ASSERT_GE(readLetters.size(), reads.size()) << name;
        std::int32_t differ = 0;
        for (std::size_t t = 0; t < reads.size(); ++t) differ += readLetters[t] != LetterNamingIndex(reads[t].letterIndex);
        EXPECT_EQ(differ, 0) << name;
        SongFree(song);
    }
    PrepareLetterText({});
}

// Sings `lines` on `channel` of `song`, then plays the letter text through
// the real renderer: every note of every learnt pass sings the letters placed
// for it, which begin with its syllable's first sound and hold its vowel.
// At most `mostShortened` notes a pass may sing a syllable cut short (its
// closing sounds dropped where the note's rows cannot hold them). With
// `carryOver`, a note of a row or two may still begin with the sound the note
// before it ended on, for the ticks before its own first letter is read.
// Returns the number of note soundings judged.
std::int32_t ExpectEveryNoteSingsItsLetters(Song* song, std::int32_t channel, const std::vector<LyricLine>& lines,
                                            std::int32_t mostShortened, bool carryOver) {
    recordedChannel = channel;
    SungLyrics sung;
    std::string error;
    EXPECT_TRUE(SingLyrics(song, channel, lines, sung, error)) << error;
    if (!error.empty()) return 0;

    std::vector<TickRead> reads;
    EXPECT_TRUE(LearnLetterTiming(song, LearntPasses, MostLearntTicks, reads));
    Melody melody;
    EXPECT_TRUE(FindMelody(song, channel, reads, melody));
    std::int64_t frames = 0;
    for (const TickRead& r : reads) frames += r.frames;

    // The same song and text through the real renderer, tick by tick.
    PrepareLetterText(std::vector<std::uint8_t>(sung.letterText.begin(), sung.letterText.end()));
    engineTicks.clear();
    song->tickCallback = RecordingTick;
    std::vector<std::int16_t> pcm;
    EXPECT_TRUE(RenderOffline(song, frames, pcm));
    PrepareLetterText({});
    if (engineTicks.size() < reads.size()) {
        ADD_FAILURE() << "the engine played fewer ticks than were learnt";
        return 0;
    }
    std::vector<std::int32_t> heard;
    for (std::size_t t = 0; t < reads.size(); ++t) {
        EXPECT_EQ(engineTicks[t].order, reads[t].order) << "tick " << t;
        EXPECT_EQ(engineTicks[t].row, reads[t].row) << "tick " << t;
        EXPECT_EQ(engineTicks[t].tick, reads[t].tick) << "tick " << t;
        heard.push_back(engineTicks[t].instrument < PhonemeCount ? engineTicks[t].instrument : MelodyInstrumentSound);
    }
    std::int32_t judged = 0;
    for (const NoteSounding& n : melody.soundings) {
        const std::string& meant = sung.meant[static_cast<std::size_t>(n.note)];
        const std::string& placed = sung.placed[static_cast<std::size_t>(n.note)];
        // During the ring's first fill every tick reads the letters of the
        // song's first rows: what a note sings there is not its own.
        if (reads[n.first].firstFill) continue;
        ++judged;
        // Every note gets letters: at least its syllable's first sound.
        EXPECT_FALSE(placed.empty()) << "order " << reads[n.first].order << " row " << reads[n.first].row;
        if (placed.empty()) continue;
        EXPECT_EQ(placed[0], meant[0]);
        std::vector<std::int32_t> sounds = HeardDuring(heard, n.first, n.end);
        const std::vector<std::int32_t> meantSounds = SoundsOf(song, placed);
        const bool carried = n.first > 0 && !sounds.empty() && sounds.front() == heard[n.first - 1];
        if (carryOver && carried && sounds.size() == meantSounds.size() + 1) sounds.erase(sounds.begin());
        EXPECT_EQ(sounds, meantSounds)
            << "pass " << reads[n.first].pass + 1 << " order " << reads[n.first].order << " row " << reads[n.first].row
            << " \"" << meant << "\"";
    }
    for (const SungCheck& pass : sung.passes) EXPECT_GE(pass.correct, pass.notes - mostShortened);
    return judged;
}

TEST(Lyrics, StoredSongsOwnWordsAreSungOnEveryNoteOfEveryPass) {
    if (!SpeechReady("en")) GTEST_SKIP() << "built without the speech library";
    const std::vector<LyricLine> lines = SyllablesOfLyrics(SplitLyrics(PlainStoredWords()), "en");
    Song* song = LoadStoredSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(ExpectEveryNoteSingsItsLetters(song, FindVoiceChannel(song), lines, 2, false), 119 * LearntPasses);
    SongFree(song);
}

// Letter indices of `text`, among the first `count`, where a vowel comes in
// on the letter read late in a row (the odd ones) of the stored song.
std::vector<std::int32_t> LateVowels(const Song* song, std::span<const std::uint8_t> text, std::int32_t count) {
    static const std::string Vowels = "aeiouy123\xE6\xF8\xE5";
    std::vector<std::int32_t> late;
    const std::int32_t kept = PrepareLetterText(text);
    for (std::int32_t i = 1; i < std::min(kept, count); i += 2) {
        const std::uint8_t letter = LetterAt(i);
        if (PhonemeOfLetter(song, letter) >= 0 && Vowels.find(static_cast<char>(letter)) != std::string::npos)
            late.push_back(i);
    }
    PrepareLetterText({});
    return late;
}

// A sung consonant needs its time: the stored song's text starts every
// vowel on the letter read at a row's start, a row after the consonant
// before it, and lyrics sung by the stored song are laid out the same way
// (a vowel on the letter read late in the consonant's row would cut the
// consonant to 60 ms).
TEST(Lyrics, StoredSongsConsonantsKeepTheirRowBeforeTheVowel) {
    if (!SpeechReady("en")) GTEST_SKIP() << "built without the speech library";
    Song* song = LoadStoredSong();
    ASSERT_NE(song, nullptr);
    constexpr std::int32_t SungLetters = 1344;
    EXPECT_EQ(LateVowels(song, std::span(embeddedText, static_cast<std::size_t>(embeddedTextSize)), SungLetters),
              std::vector<std::int32_t>{});
    SungLyrics sung;
    std::string error;
    const std::vector<LyricLine> lines = SyllablesOfLyrics(SplitLyrics(PlainStoredWords()), "en");
    ASSERT_TRUE(SingLyrics(song, FindVoiceChannel(song), lines, sung, error)) << error;
    const std::vector<std::uint8_t> text(sung.letterText.begin(), sung.letterText.end());
    EXPECT_EQ(LateVowels(song, text, SungLetters), std::vector<std::int32_t>{});
    SongFree(song);
}

// Gives `module` the stored song's voice on its first channel and sings
// `words` there, checked through the engine as above.
void ExpectModuleGivenAVoiceSings(const std::vector<std::uint8_t>& module, const char* words) {
    std::vector<std::uint8_t> grafted;
    std::string error;
    ASSERT_TRUE(GraftVoice(std::span(embeddedSong, static_cast<std::size_t>(embeddedSongSize)), module, 0, grafted,
                           error))
        << error;
    const std::vector<LyricLine> lines = SyllablesOfLyrics(SplitLyrics(words), "en");
    Song* song = LoadXmBytes(grafted);
    ASSERT_NE(song, nullptr);
    EXPECT_GT(ExpectEveryNoteSingsItsLetters(song, 0, lines, 20, true), 0);
    SongFree(song);
}

// A module of the corpus given a voice on its first channel sings a phrase
// of its own on every note that carries a syllable, on every pass. Its notes
// are short (one or two rows), so some syllables lose their closing sounds.
TEST(Lyrics, ModuleGivenAVoiceSingsEveryNote) {
    if (!SpeechReady("en")) GTEST_SKIP() << "built without the speech library";
    const std::vector<std::uint8_t> module =
        ReadFileBytes(std::string(GUNTAVEL_CORPUS_DIR) + "/drozerix_-_bit_loader.xm");
    ExpectModuleGivenAVoiceSings(module, "Hello world, this is a little test\nof my own words sung by a tune\n");
}

// A small module given a voice whose notes fall two rows apart at speed 3,
// an order ending early on a pattern break, and the song going round: the
// letter track lags the row there, so a note's first tick reads a letter
// the note before also reads. Such a note still sings its own letters on
// every pass, after at most the sound the note before ended on.
TEST(Lyrics, NotesWhoseFirstTickReadsTheLetterBeforeStillSing) {
    if (!SpeechReady("en")) GTEST_SKIP() << "built without the speech library";
    XmModule m;
    m.channels = 2;
    m.speed = 3;
    m.bpm = 125;
    m.orders = {0, 1, 0, 1, 0, 1};
    XmPattern even;
    even.rows = 16;
    XmPattern broken = even;
    const std::uint8_t tune[] = {49, 52, 56, 54, 52, 49, 47, 49};
    for (std::int32_t r = 0; r < 16; r += 2) {
        SetCell(even, 2, r, 0, Cell(tune[r / 2], 1));
        SetCell(broken, 2, r, 0, Cell(tune[(r / 2 + 3) % 8], 1));
    }
    SetCell(broken, 2, 9, 1, Cell(0, 0, 0, 0x0D, 0));  // the order ends after row 9
    m.patterns = {even, broken};
    m.instruments = {OneSampleInstrument(RampSample(400, 1), "lead")};
    ExpectModuleGivenAVoiceSings(WriteXm(m), "Rain on the river and stones by night\nthe sky over grey and blue\n");
}

}  // namespace
