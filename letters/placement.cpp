#include "letters/placement.h"

#include <algorithm>
#include <map>
#include <set>

#include "letters/heard.h"
#include "player/letter_track.h"

namespace {

// A sung consonant needs about 120 ms to be heard (a row of the stored
// song); shorter, a listener loses it to the vowel that follows.
constexpr std::int64_t ConsonantFrames = 44100 * 12 / 100;
constexpr std::int32_t SearchBudget = 4000;                // candidate placements tried per syllable

// A letter read during a note: where it is first read and when.
struct ReadSlot {
    std::int32_t index;
    std::int64_t startFrames;  // from the note's start to the first read
};

struct Planner {
    const Song* song;
    const std::vector<TickRead>& reads;
    const Melody& melody;
    std::string letters;
    std::map<std::int32_t, std::set<std::int32_t>> notesReading;  // letter index -> notes that read it
    std::vector<std::vector<const NoteSounding*>> soundingsOf;    // per note, the soundings judged
};

// Every sounding after the ring's first fill is judged; a note heard only
// during the first fill (the song sings at once) is judged there.
void CollectReaders(Planner& planner) {
    planner.soundingsOf.assign(planner.melody.notes.size(), {});
    for (const NoteSounding& s : planner.melody.soundings) {
        if (planner.reads[s.first].firstFill) continue;
        planner.soundingsOf[static_cast<std::size_t>(s.note)].push_back(&s);
        for (std::size_t t = s.first; t < s.end; ++t) planner.notesReading[planner.reads[t].letterIndex].insert(s.note);
    }
    for (const NoteSounding& s : planner.melody.soundings) {
        auto& list = planner.soundingsOf[static_cast<std::size_t>(s.note)];
        if (planner.reads[s.first].firstFill && (list.empty() || planner.reads[list.front()->first].firstFill)) {
            list.push_back(&s);
        }
    }
}

std::vector<ReadSlot> SlotsOf(const Planner& planner, const NoteSounding& s) {
    std::vector<ReadSlot> slots;
    std::int64_t frames = 0;
    for (std::size_t t = s.first; t < s.end; ++t) {
        const std::int32_t index = planner.reads[t].letterIndex;
        const bool seen = std::any_of(slots.begin(), slots.end(), [&](const ReadSlot& r) { return r.index == index; });
        if (!seen) slots.push_back({index, frames});
        frames += planner.reads[t].frames;
    }
    return slots;
}

std::int64_t LengthOf(const Planner& planner, const NoteSounding& s) {
    std::int64_t frames = 0;
    for (std::size_t t = s.first; t < s.end; ++t) frames += planner.reads[t].frames;
    return frames;
}

bool Usable(const Planner& planner, std::int32_t index, char letter, std::int32_t note) {
    if (index < 0 || index >= LetterBufferSize) return false;
    const char now = LetterOfText(planner.letters, index);
    if (now != '-' && now != letter) return false;
    const auto readers = planner.notesReading.find(index);
    if (readers == planner.notesReading.end()) return true;
    return readers->second.size() == 1 && *readers->second.begin() == note;
}

// The note sounds exactly `expected` in every sounding judged, given the
// letters as they stand. Each sounding starts from an unknown phoneme; with
// `fromOwnLetter` the ticks before its first letter are not judged: they
// read a letter the note before also reads (the letter track lags the row
// by a tick or two), which stays empty, so the voice holds what it had.
bool NoteSoundsRight(const Planner& planner, const std::vector<const NoteSounding*>& judged,
                     const std::vector<std::int32_t>& expected, bool fromOwnLetter) {
    constexpr std::int32_t Unknown = -2;
    for (const NoteSounding* s : judged) {
        std::vector<std::int32_t> heard;
        std::int32_t now = Unknown;
        for (std::size_t t = s->first; t < s->end; ++t) {
            const char c = LetterOfText(planner.letters, planner.reads[t].letterIndex);
            const std::int32_t p = PhonemeOfLetter(planner.song, static_cast<std::uint8_t>(c));
            if (p >= 0) now = p;
            if (fromOwnLetter && now == Unknown) continue;
            if (heard.empty() || heard.back() != now) heard.push_back(now);
        }
        if (heard != expected) return false;
    }
    return true;
}

void SetLetter(Planner& planner, std::int32_t index, char letter) {
    if (static_cast<std::size_t>(index) >= planner.letters.size()) planner.letters.resize(static_cast<std::size_t>(index) + 1, '-');
    planner.letters[static_cast<std::size_t>(index)] = letter;
}

struct Search {
    Planner& planner;
    std::int32_t note;
    const std::vector<const NoteSounding*>& judged;
    const Syllable& syllable;
    std::vector<std::int32_t> expected;
    std::vector<ReadSlot> slots;
    std::int64_t noteFrames;
    std::vector<std::int32_t> chosen;  // slot position per sound
    std::int32_t budget;
    bool fromOwnLetter;  // the first sound may wait for the note's first letter of its own
    bool timelyOnly;     // every onset sound keeps a consonant's length before the next
};

std::int32_t FrontEnd(const Syllable& s) { return s.nucleus >= 0 ? s.nucleus : 0; }

bool TryLeaf(Search& search) {
    if (--search.budget < 0) return false;
    std::vector<std::pair<std::int32_t, char>> previous;
    for (std::size_t j = 0; j < search.chosen.size(); ++j) {
        const std::int32_t index = search.slots[static_cast<std::size_t>(search.chosen[j])].index;
        previous.emplace_back(index, LetterOfText(search.planner.letters, index));
        SetLetter(search.planner, index, search.syllable.letters[j]);
    }
    if (NoteSoundsRight(search.planner, search.judged, search.expected, search.fromOwnLetter)) return true;
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) SetLetter(search.planner, it->first, it->second);
    return false;
}

// Closing sounds are placed from the last one backwards: the latest letter
// that still leaves each of them a consonant's length, else any later one.
std::vector<std::int32_t> ClosingOrder(const Search& search, std::size_t sound, std::int32_t after, std::int32_t before) {
    const std::int64_t fromEnd = static_cast<std::int64_t>(search.syllable.letters.size() - sound) * ConsonantFrames;
    const std::int64_t latestStart = search.noteFrames - fromEnd;
    std::vector<std::int32_t> early, late;
    for (std::int32_t k = before - 1; k > after; --k) {
        (search.slots[static_cast<std::size_t>(k)].startFrames <= latestStart ? early : late).push_back(k);
    }
    std::reverse(late.begin(), late.end());
    early.insert(early.end(), late.begin(), late.end());
    return early;
}

// Further onset sounds and the vowel follow the sound before them on the
// first letter that leaves that sound a consonant's length, else (unless
// the search keeps to timely letters) on the latest one that leaves it less.
// The first sound has no sound before it: every letter is timely for it.
std::vector<std::int32_t> OnsetOrder(const Search& search, std::size_t sound, std::int32_t start, std::int32_t stop) {
    const std::int64_t ready =
        sound == 0 ? 0 : search.slots[static_cast<std::size_t>(search.chosen[sound - 1])].startFrames + ConsonantFrames;
    std::vector<std::int32_t> timely, early;
    for (std::int32_t k = start; k < stop; ++k) {
        (search.slots[static_cast<std::size_t>(k)].startFrames >= ready ? timely : early).push_back(k);
    }
    if (!search.timelyOnly) timely.insert(timely.end(), early.rbegin(), early.rend());
    return timely;
}

bool PlaceClosing(Search& search, std::size_t sound, std::int32_t before);

bool PlaceOnset(Search& search, std::size_t sound) {
    const std::int32_t frontEnd = FrontEnd(search.syllable);
    if (static_cast<std::int32_t>(sound) > frontEnd) {
        return PlaceClosing(search, search.syllable.letters.size() - 1, static_cast<std::int32_t>(search.slots.size()));
    }
    const std::int32_t start = sound == 0 ? 0 : search.chosen[sound - 1] + 1;
    const std::int32_t stop = sound == 0 && !search.fromOwnLetter ? 1 : static_cast<std::int32_t>(search.slots.size());
    for (const std::int32_t k : OnsetOrder(search, sound, start, stop)) {
        if (search.budget <= 0) break;
        if (!Usable(search.planner, search.slots[static_cast<std::size_t>(k)].index, search.syllable.letters[sound], search.note)) continue;
        search.chosen[sound] = k;
        if (PlaceOnset(search, sound + 1)) return true;
    }
    return false;
}

bool PlaceClosing(Search& search, std::size_t sound, std::int32_t before) {
    const std::int32_t frontEnd = FrontEnd(search.syllable);
    if (static_cast<std::int32_t>(sound) <= frontEnd) return TryLeaf(search);
    const std::int32_t after = search.chosen[static_cast<std::size_t>(frontEnd)];
    for (const std::int32_t k : ClosingOrder(search, sound, after, before)) {
        if (search.budget <= 0) break;
        if (!Usable(search.planner, search.slots[static_cast<std::size_t>(k)].index, search.syllable.letters[sound], search.note)) continue;
        search.chosen[sound] = k;
        if (PlaceClosing(search, sound - 1, k)) return true;
    }
    return false;
}

// The syllable and the shorter ones tried when it does not fit: closing
// sounds go first, from the last one on ("and" -> "an", "made" -> "me"),
// then further onset sounds from the vowel back ("spring" -> "sin").
std::vector<Syllable> Fallbacks(const Syllable& s) {
    std::vector<Syllable> out{s};
    Syllable now = s;
    const std::size_t frontEnd = static_cast<std::size_t>(s.nucleus >= 0 ? s.nucleus : 0);
    while (now.letters.size() > frontEnd + 1) {
        now.letters.pop_back();
        out.push_back(now);
    }
    while (now.nucleus > 1) {
        now.letters.erase(static_cast<std::size_t>(now.nucleus - 1), 1);
        --now.nucleus;
        out.push_back(now);
    }
    return out;
}

// The syllable and its shorter forms, longest first; a note with room for
// one letter of its own sings the first sound alone.
std::vector<Syllable> Candidates(const Syllable& syllable) {
    std::vector<Syllable> candidates = Fallbacks(syllable);
    if (candidates.back().letters.size() > 1) candidates.push_back({syllable.letters.substr(0, 1), -1});
    return candidates;
}

// Tries the candidates, longest first, on the slots of the last sounding
// judged, every sounding in `judged` checked. The first sound goes on the
// note's first tick where that letter is the note's own; where the first
// ticks read a letter the note before also reads, on the first letter the
// note reads alone. A syllable whose onset keeps its time is preferred to a
// longer one that hurries it ("made" on two rows sings "me", not "mej"
// with the vowel crowding the m), as long as its vowel is sung; only where
// no such candidate fits are onset sounds shortened. The one placed is left
// in `placed`.
bool PlaceJudged(Planner& planner, std::int32_t note, const std::vector<Syllable>& candidates,
                 const std::vector<const NoteSounding*>& judged, Syllable& placed) {
    const NoteSounding& reference = *judged.back();
    const std::vector<ReadSlot> slots = SlotsOf(planner, reference);
    for (const bool fromOwnLetter : {false, true}) {
        for (const bool timelyOnly : {true, false}) {
            for (const Syllable& tried : candidates) {
                if (timelyOnly && tried.nucleus < 0) continue;
                Search search{planner, note, judged, tried, SoundsOf(planner.song, tried.letters), slots,
                              LengthOf(planner, reference), std::vector<std::int32_t>(tried.letters.size(), 0),
                              SearchBudget, fromOwnLetter, timelyOnly};
                if (PlaceOnset(search, 0)) {
                    placed = tried;
                    return true;
                }
            }
        }
    }
    return false;
}

// With the first sounding served, each later one that still sings wrong is
// given the same letters on slots of its own where they fit, the soundings
// already served staying right.
void ServeLaterSoundings(Planner& planner, std::int32_t note, const Syllable& placed,
                         const std::vector<const NoteSounding*>& soundings) {
    const std::vector<std::int32_t> expected = SoundsOf(planner.song, placed.letters);
    std::vector<const NoteSounding*> judged{soundings.front()};
    for (std::size_t k = 1; k < soundings.size(); ++k) {
        std::vector<const NoteSounding*> tried = judged;
        tried.push_back(soundings[k]);
        Syllable again;
        if (NoteSoundsRight(planner, {soundings[k]}, expected, true) ||
            PlaceJudged(planner, note, {placed}, tried, again)) {
            judged = tried;
        }
    }
}

// Every sounding of the note is served where the letters allow it. Where a
// later pass reads letters that other notes read on another pass (the
// letter track's lag behind the rows differs from pass to pass, as when the
// song's speed at its end differs from its start), the first sounding is
// served, then every later one that can be without harm to those served.
std::string PlaceNote(Planner& planner, std::int32_t note, const Syllable& syllable) {
    const auto& soundings = planner.soundingsOf[static_cast<std::size_t>(note)];
    if (syllable.letters.empty() || soundings.empty()) return "";
    const std::vector<Syllable> candidates = Candidates(syllable);
    Syllable placed;
    if (PlaceJudged(planner, note, candidates, soundings, placed)) return placed.letters;
    if (soundings.size() > 1 && PlaceJudged(planner, note, candidates, {soundings.front()}, placed)) {
        ServeLaterSoundings(planner, note, placed, soundings);
        return placed.letters;
    }
    // Nothing fits cleanly: the first sound at least starts the note.
    const std::vector<ReadSlot> slots = SlotsOf(planner, *soundings.back());
    if (!slots.empty() && Usable(planner, slots.front().index, syllable.letters[0], note)) {
        SetLetter(planner, slots.front().index, syllable.letters[0]);
        return syllable.letters.substr(0, 1);
    }
    return "";
}

}  // namespace

LetterPlacement PlaceSyllables(const Song* song, const std::vector<TickRead>& reads, const Melody& melody,
                               const std::vector<Syllable>& syllables) {
    Planner planner{song, reads, melody, std::string(), {}, {}};
    CollectReaders(planner);
    LetterPlacement result;
    result.placed.assign(melody.notes.size(), std::string());
    for (std::size_t n = 0; n < melody.notes.size() && n < syllables.size(); ++n) {
        result.placed[n] = PlaceNote(planner, static_cast<std::int32_t>(n), syllables[n]);
    }
    result.letters = planner.letters;
    return result;
}
