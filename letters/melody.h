// The sung melody: the notes of the voice channel in the order the song
// plays them, grouped into phrases. A phrase begins with the first note and
// with every note after a rest (a key-off) of the voice. A portamento row
// does not start a note (the voice glides on), and the same pattern row
// played again (a loop or a jump) is the same note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "letters/letter_timing.h"
#include "module/song.h"

struct MelodyNote {
    std::int32_t order;
    std::int32_t row;
    bool phraseStart;
};

// One time a note sounds: ticks [first, end) of the reads, from its row tick
// to the next note or rest of the voice (or the end of the reads).
struct NoteSounding {
    std::int32_t note;  // index into Melody::notes
    std::size_t first;
    std::size_t end;
};

struct Melody {
    std::vector<MelodyNote> notes;        // first-pass order
    std::vector<NoteSounding> soundings;  // every time a note sounds, in time order
};

// False when the channel is outside the song.
bool FindMelody(const Song* song, std::int32_t channel, const std::vector<TickRead>& reads, Melody& melody);

// The number of phrases and, for each phrase, its notes (indices into
// Melody::notes, in order).
std::vector<std::vector<std::int32_t>> MelodyPhrases(const Melody& melody);
