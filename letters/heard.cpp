/*
 * Models which phoneme instrument the voice sounds on each tick and judges that model against the
 * syllables meant for the notes. A letter maps to a phoneme through a search of instrument names.
 * HeardPerTick applies that map to the letter read on each tick, and HeardDuring reduces a
 * sounding's ticks to its run of distinct phonemes. CheckSungNotes compares that run with SoundsOf
 * the note's syllable.
 */
#include "letters/heard.h"

namespace {

constexpr std::int32_t PhonemeCount = 23;
constexpr std::int32_t NameBytes = 23;  // the 22 name bytes run on into the type byte
constexpr std::size_t FailuresKept = 8;

std::uint8_t FoldUpperCase(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 0x20) : c; }

std::uint8_t NameByte(const Instrument& instrument, std::int32_t k) {
    return k < 22 ? instrument.name[k] : instrument.type;
}

bool NameHolds(const Instrument& instrument, std::uint8_t letter) {
    // Stops at the first zero byte, so letters after it never match.
    for (std::int32_t k = 0; k < NameBytes && NameByte(instrument, k) != 0; ++k) {
        if (NameByte(instrument, k) == letter) return true;
    }
    return false;
}

std::string Describe(const Song* song, const std::vector<std::int32_t>& sounds) {
    std::string text;
    for (const std::int32_t s : sounds) {
        if (s < 0 || song == nullptr || s >= song->instrumentCount) {
            text += '?';
            continue;
        }
        char shown = '?';
        // Walking down from the end leaves the lowest printable non-space byte, so a sound is
        // shown by the first such character of its name; MelodyInstrumentSound and out-of-range
        // sounds show '?'.
        for (std::int32_t k = NameBytes - 1; k >= 0; --k) {
            const std::uint8_t b = NameByte(song->instruments[s], k);
            if (b >= 0x21 && b < 0x7F) shown = static_cast<char>(b);
        }
        text += shown;
    }
    return text;
}

}  // namespace

std::int32_t PhonemeOfLetter(const Song* song, std::uint8_t letter) {
    const std::uint8_t c = FoldUpperCase(letter);
    // The signed test rejects space, control bytes and every byte from 0x80 up, so no byte of a
    // multi-byte UTF-8 letter switches a phoneme.
    if (song == nullptr || song->instruments == nullptr || c == 0 || static_cast<std::int8_t>(c) <= 0x20) return -1;
    std::int32_t phoneme = -1;
    const std::int32_t count = song->instrumentCount < PhonemeCount ? song->instrumentCount : PhonemeCount;
    // There is no early exit, so a later instrument whose name holds the letter overrides an
    // earlier one.
    for (std::int32_t i = 0; i < count; ++i) {
        if (NameHolds(song->instruments[i], c)) phoneme = i;
    }
    return phoneme;
}

std::vector<std::int32_t> SoundsOf(const Song* song, const std::string& letters) {
    std::vector<std::int32_t> sounds;
    for (const char c : letters) {
        const std::int32_t p = PhonemeOfLetter(song, static_cast<std::uint8_t>(c));
        // Letters with no phoneme are dropped before the merge, so repeats separated by such a
        // letter still merge.
        if (p >= 0 && (sounds.empty() || sounds.back() != p)) sounds.push_back(p);
    }
    return sounds;
}

char LetterOfText(const std::string& letters, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= letters.size()) return '-';
    return letters[static_cast<std::size_t>(index)];
}

std::vector<std::int32_t> HeardPerTick(const Song* song, const std::vector<TickRead>& reads, const Melody& melody,
                                       const std::string& letters) {
    std::vector<std::int32_t> heard(reads.size(), MelodyInstrumentSound);
    const std::size_t firstNote = melody.soundings.empty() ? reads.size() : melody.soundings.front().first;
    std::int32_t now = MelodyInstrumentSound;
    // Ticks before the first sounding stay on the melody instrument. From there on, a tick whose
    // letter switches nothing keeps the phoneme of the tick before.
    for (std::size_t t = firstNote; t < reads.size(); ++t) {
        const std::int32_t p = PhonemeOfLetter(song, static_cast<std::uint8_t>(LetterOfText(letters, reads[t].letterIndex)));
        if (p >= 0) now = p;
        heard[t] = now;
    }
    return heard;
}

std::vector<std::int32_t> HeardDuring(const std::vector<std::int32_t>& heard, std::size_t first, std::size_t end) {
    std::vector<std::int32_t> sounds;
    for (std::size_t t = first; t < end && t < heard.size(); ++t) {
        if (sounds.empty() || sounds.back() != heard[t]) sounds.push_back(heard[t]);
    }
    return sounds;
}

SungCheck CheckSungNotes(const Song* song, const Melody& melody, const std::vector<std::int32_t>& heard,
                         const std::vector<std::string>& syllables, const std::vector<TickRead>& reads,
                         std::int32_t pass) {
    SungCheck check;
    for (const NoteSounding& s : melody.soundings) {
        // The pass of the sounding's first tick decides whether it is judged.
        if (pass >= 0 && reads[s.first].pass != pass) continue;
        const std::string& syllable = syllables[static_cast<std::size_t>(s.note)];
        if (syllable.empty()) continue;
        ++check.notes;
        const std::vector<std::int32_t> expected = SoundsOf(song, syllable);
        const std::vector<std::int32_t> got = HeardDuring(heard, s.first, s.end);
        // The sequence must match exactly: an extra, missing or reordered phoneme fails the note.
        if (got == expected) {
            ++check.correct;
        } else if (check.failures.size() < FailuresKept) {
            // The pass is shown counting from 1. Every failure lowers correct against notes, but
            // only the first eight are described.
            check.failures.push_back("pass " + std::to_string(reads[s.first].pass + 1) + ", order " +
                                     std::to_string(reads[s.first].order) + " row " + std::to_string(reads[s.first].row) +
                                     ": \"" + syllable + "\" heard as \"" + Describe(song, got) + "\"");
        }
    }
    return check;
}
