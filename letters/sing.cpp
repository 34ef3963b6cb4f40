/*
 * Joins timing, melody, lyric assignment and letter placement. Prepare checks the channel, learns
 * the per-tick reads, finds the melody and gives each note a line and syllable, all kept in a
 * Prepared. SingLyrics then places each note's syllable as letters, checks what is heard on every
 * pass, and formats the letter text and karaoke. ShowLyrics stops after Prepare and builds only
 * the karaoke.
 */
#include "letters/sing.h"

#include "letters/letter_text.h"
#include "letters/placement.h"

namespace {

struct Prepared {
    std::vector<TickRead> reads;
    Melody melody;
    std::vector<NoteLyric> notes;
};

// Channels appear 1-based in the messages: index 4 of a 4-channel song reads "no channel 5 (it has
// 4)". FindMelody's result is ignored because the channel was already checked here.
bool Prepare(Song* song, std::int32_t voiceChannel, const std::vector<LyricLine>& lines, Prepared& p,
             std::string& error) {
    if (song == nullptr || voiceChannel < 0 || voiceChannel >= song->channelCount) {
        error = "the song has no channel " + std::to_string(voiceChannel + 1) + " (it has " +
                std::to_string(song == nullptr ? 0 : song->channelCount) + ")";
        return false;
    }
    if (!LearnLetterTiming(song, LearntPasses, MostLearntTicks, p.reads)) {
        error = "cannot learn the song's timing: out of memory";
        return false;
    }
    FindMelody(song, voiceChannel, p.reads, p.melody);
    if (p.melody.notes.empty()) {
        error = "channel " + std::to_string(voiceChannel + 1) + " of the song plays no notes to sing";
        return false;
    }
    return AssignSyllables(MelodyPhrases(p.melody), p.melody.notes.size(), lines, p.notes, error);
}

// Every note gets one syllable. A note the lyrics leave out sings the neutral vowel alone, with
// nucleus 0. A syllable with no sounds, as in shown-only lyrics, gets no letters placed.
std::vector<Syllable> SyllablePerNote(const std::vector<LyricLine>& lines, const std::vector<NoteLyric>& notes) {
    std::vector<Syllable> syllables;
    for (const NoteLyric& n : notes) {
        if (n.line < 0) {
            syllables.push_back({std::string(1, NeutralVowel), 0});
        } else {
            syllables.push_back(lines[static_cast<std::size_t>(n.line)].syllables[static_cast<std::size_t>(n.syllable)].sounds);
        }
    }
    return syllables;
}

}  // namespace

// Returns the lowest channel with any note from 1 to 96 played by the melody instrument, scanning
// every stored pattern. Returns -1 when no channel has one.
std::int32_t FindVoiceChannel(const Song* song) {
    if (song == nullptr || song->patterns == nullptr) return -1;
    for (std::int32_t c = 0; c < song->channelCount; ++c) {
        for (std::int32_t p = 0; p < song->patternCount; ++p) {
            const Pattern& pattern = song->patterns[p];
            for (std::int32_t r = 0; pattern.cells != nullptr && r < pattern.rowCount; ++r) {
                const PatternCell& cell = pattern.cells[static_cast<std::int64_t>(r) * song->channelCount + c];
                if (cell.note >= 1 && cell.note <= 96 && cell.instrument == MelodyInstrumentNumber) return c;
            }
        }
    }
    return -1;
}

bool SingLyrics(Song* song, std::int32_t voiceChannel, const std::vector<LyricLine>& lines, SungLyrics& out,
                std::string& error) {
    Prepared p;
    if (!Prepare(song, voiceChannel, lines, p, error)) return false;
    const std::vector<Syllable> syllables = SyllablePerNote(lines, p.notes);
    const LetterPlacement placement = PlaceSyllables(song, p.reads, p.melody, syllables);
    out.meant.clear();
    for (const Syllable& s : syllables) out.meant.push_back(s.letters);
    out.placed = placement.placed;
    const std::vector<std::string>& meant = out.meant;
    const std::vector<std::int32_t> heard = HeardPerTick(song, p.reads, p.melody, placement.letters);
    out.passes.clear();
    // Passes are counted from the last read, which relies on the reads coming in pass order.
    const std::int32_t passes = p.reads.empty() ? 0 : p.reads.back().pass + 1;
    for (std::int32_t pass = 0; pass < passes; ++pass) out.passes.push_back(CheckSungNotes(song, p.melody, heard, meant, p.reads, pass));
    out.letterText = FormatLetterText(placement.letters);
    out.karaoke = BuildKaraoke(lines, p.melody, p.notes, p.reads);
    return true;
}

// The error text is dropped, so any failure in Prepare shows only as false.
bool ShowLyrics(Song* song, std::int32_t voiceChannel, const std::vector<LyricLine>& lines, Karaoke& karaoke) {
    Prepared p;
    std::string error;
    if (!Prepare(song, voiceChannel, lines, p, error)) return false;
    karaoke = BuildKaraoke(lines, p.melody, p.notes, p.reads);
    return true;
}
