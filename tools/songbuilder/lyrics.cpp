/*
 * Places each syllable's sounds on timeline rows, turns the rows into the fixed-length letter
 * string and its text file, and checks a replay of those letters against the notes. PlanLetters
 * collects PlaceSyllable's placements into a per-row plan and rejects clashes. LettersFromPlan
 * reads the plan with a lag. CheckNotesAgainstReads turns letter reads back into phonemes, and
 * CheckHeardPhonemes compares them per note with ExpectedPhonemes.
 */
#include "tools/songbuilder/lyrics.h"

#include <cstring>

namespace {

constexpr const char* Vowels = "aeijouy123";

bool IsVowel(char c) { return std::strchr(Vowels, c) != nullptr; }

// The notation writes glides as w (the letter u) and J (the letter j).
char LetterOf(char sound) {
    if (sound == 'w') return 'u';
    if (sound == 'J') return 'j';
    return sound;
}

struct Placement {
    int row;
    char letter;
};

// Every sound starts on a row tick and lasts whole rows: a consonant gets a
// full row (120 ms), the time a sung consonant needs to be heard, rather
// than the 80-100 ms left when the vowel comes in early on the row's second
// letter.
bool PlaceSyllable(const SungNote& note, std::vector<Placement>& out, std::string& error) {
    const std::string& s = note.syllable;
    if (s.empty()) return true;
    std::size_t onset = 0;
    while (onset < s.size() && !IsVowel(s[onset])) ++onset;
    // Leading sounds are the onset consonants plus the vowel, one per row. A syllable with no
    // vowel is all leading, and one starting with a vowel leads with that vowel alone. Example:
    // "sing" at row 10 with length 4 puts s on 10, i on 11, n on 12 and g on 13. With length 3,
    // firstLate is 11, not past i's row, so the syllable is refused.
    const std::size_t leading = onset > 0 && onset < s.size() ? onset + 1 : (onset > 0 ? onset : 1);
    int boundary = note.row;
    out.push_back({boundary, LetterOf(s[0])});
    for (std::size_t i = 1; i < leading; ++i) out.push_back({++boundary, LetterOf(s[i])});
    const int late = static_cast<int>(s.size() - leading);
    const int firstLate = note.row + note.length - late;
    if (firstLate <= boundary) {
        error = "syllable \"" + s + "\" does not fit " + std::to_string(note.length) + " rows at row " +
                std::to_string(note.row);
        return false;
    }
    for (int i = 0; i < late; ++i) out.push_back({firstLate + i, LetterOf(s[leading + i])});
    return true;
}

}  // namespace

int PhonemeForLetter(char letter) {
    static const char* const names[23] = {"a", "b",  "d", "e", "f", "g", "h", "ij", "kcqx", "l", "m", "n",
                                          "ow", "p", "r", "s", "t", "u", "vz", "y", "1", "2", "3"};
    for (int i = 0; i < 23; ++i)
        if (std::strchr(names[i], letter) != nullptr && letter != 0) return i;
    return -1;
}

std::vector<int> ExpectedPhonemes(const std::string& syllable) {
    std::vector<int> out;
    for (char c : syllable) {
        const int p = PhonemeForLetter(LetterOf(c));
        // Repeated sounds collapse to one, as the heard ticks do, so a doubled letter expects a
        // single sound.
        if (out.empty() || out.back() != p) out.push_back(p);
    }
    return out;
}

LetterPlan PlanLetters(const std::vector<SungNote>& notes, int timelineRows) {
    LetterPlan plan;
    plan.first.assign(static_cast<std::size_t>(timelineRows), '-');
    plan.second.assign(static_cast<std::size_t>(timelineRows), '-');
    std::vector<Placement> placements;
    for (const SungNote& n : notes)
        if (!PlaceSyllable(n, placements, plan.error)) return plan;
    std::vector<bool> used(static_cast<std::size_t>(timelineRows), false);
    for (const Placement& p : placements) {
        if (p.row < 0 || p.row >= timelineRows || used[static_cast<std::size_t>(p.row)]) {
            plan.error = "two sounds claim the row boundary " + std::to_string(p.row);
            return plan;
        }
        used[static_cast<std::size_t>(p.row)] = true;
        plan.first[static_cast<std::size_t>(p.row)] = p.letter;
    }
    return plan;
}

std::string LettersFromPlan(const LetterPlan& plan, int lagRows) {
    std::string letters;
    const int rows = static_cast<int>(plan.first.size());
    // j steps while 2j < 2302, giving 1151 rows and exactly 2302 letters. First letters land at
    // even positions and second letters at odd ones, and rows past the timeline read '-'.
    for (int j = 0; 2 * j < TextLetters; ++j) {
        const int row = j + lagRows;
        letters += row < rows ? plan.first[static_cast<std::size_t>(row)] : '-';
        letters += row < rows ? plan.second[static_cast<std::size_t>(row)] : '-';
    }
    return letters;
}

// 144 text lines in 18 blocks (7, 7, eight of 8, 10, seven of 8). A block of
// eight lines holds one 64-row pattern; the first line lacks its first two
// letters, which puts every pattern from the third on at a block's start.
// Two empty lines stand before the two choruses' blocks and before the
// unsung verse, one between the other blocks.
std::string FormatLetterText(const std::string& letters) {
    static const int blockLines[18] = {7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 10, 8, 8, 8, 8, 8, 8, 8};
    static const bool doubleBefore[18] = {false, false, false, true, false, false, false, false, true,
                                          false, false, true, false, false, false, false, false, false};
    std::string text;
    std::size_t next = 0;
    for (int block = 0; block < 18; ++block) {
        if (block > 0) text += doubleBefore[block] ? "\r\n\r\n" : "\r\n";
        for (int line = 0; line < blockLines[block]; ++line) {
            // Each line has 19 characters: four groups of four letters, with spaces at 4, 9 and
            // 14. The first line's two leading spaces take two letters' places, so 144 lines hold
            // 144 * 16 - 2 = 2302 letters, which letters must supply.
            std::string row = next == 0 ? "  " : "";
            while (row.size() < 19) {
                if (row.size() == 4 || row.size() == 9 || row.size() == 14) row += ' ';
                else row += letters[next++];
            }
            text += row + "\r\n";
        }
    }
    return text;
}

namespace {

int NoteAt(const std::vector<SungNote>& notes, int row) {
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (row >= notes[i].row && row < notes[i].row + notes[i].length) return static_cast<int>(i);
    return -1;
}

}  // namespace

NoteCheck CheckHeardPhonemes(const std::vector<SungNote>& notes, const std::vector<HeardTick>& ticks) {
    std::vector<std::vector<int>> heard(notes.size());
    for (const HeardTick& t : ticks) {
        const int n = NoteAt(notes, t.row);
        if (n < 0) continue;
        std::vector<int>& h = heard[static_cast<std::size_t>(n)];
        if (h.empty() || h.back() != t.phoneme) h.push_back(t.phoneme);
    }
    NoteCheck check;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Notes without a syllable or without any heard tick stay out of both counts.
        if (notes[i].syllable.empty() || heard[i].empty()) continue;
        ++check.notes;
        if (heard[i] == ExpectedPhonemes(notes[i].syllable)) ++check.correct;
        else check.failures.push_back("row " + std::to_string(notes[i].row) + " \"" + notes[i].syllable + "\"");
    }
    return check;
}

NoteCheck CheckNotesAgainstReads(const std::vector<SungNote>& notes, const std::string& letters,
                                 const std::vector<TickRead>& reads, std::int64_t firstTick,
                                 std::int64_t lastTick) {
    std::vector<HeardTick> ticks;
    int phoneme = -1;
    for (const TickRead& r : reads) {
        if (r.tick >= lastTick) break;
        const char c = r.letterIndex >= 0 && r.letterIndex < static_cast<int>(letters.size())
                           ? letters[static_cast<std::size_t>(r.letterIndex)] : 0;
        const int p = PhonemeForLetter(c);
        // A read whose letter selects no phoneme, such as '-', leaves the channel on its last
        // phoneme. Before the first letter, the phoneme is -1.
        if (p >= 0) phoneme = p;
        // Ticks before firstTick still update the phoneme but are not judged. Reads after the
        // first one at or past lastTick are never looked at.
        if (r.tick >= firstTick) ticks.push_back({r.row, phoneme});
    }
    return CheckHeardPhonemes(notes, ticks);
}
