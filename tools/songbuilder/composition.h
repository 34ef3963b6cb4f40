// The piece: an original song in C major / A minor at 125 BPM, speed 6,
// sixteen rows to the bar. Eleven orders: intro, verse, verse, chorus,
// chorus, interlude, verse, verse, chorus, chorus and a two-bar tag that
// leads back into the intro.
#pragma once

#include <string>
#include <vector>

#include "tools/songbuilder/xm_model.h"

// File instrument numbers (1-based, as stored in pattern cells).
inline constexpr int MelodyInstrument = 24;
inline constexpr int BassInstrument = 26;
inline constexpr int KickInstrument = 27;
inline constexpr int SnareInstrument = 28;
inline constexpr int HatInstrument = 29;
inline constexpr int LeadInstrument = 30;
inline constexpr int PadInstrument = 31;

inline constexpr int VoiceChannel = 0;
inline constexpr int ChannelCount = 10;
inline constexpr int SongRows = 672;

// One sung note. `row` counts rows from the start of the song (order 0,
// row 0) and may run past the end of the song for the text's unsung tail.
// `syllable` lists its sounds in order ("" continues the sound before).
struct SungNote {
    int row;
    int length;
    int note;  // 0-based note index, C-4 = 48
    std::string syllable;
};

// One sung line of 32 rows: its first row from the start of the song, its
// words in plain English and its notes in the line notation
// ("syllable:NOTE:rows" or "-rows").
struct SungLine {
    int row;
    std::string words;
    std::string notation;
};

struct Composition {
    std::vector<XmPattern> patterns;  // order i plays pattern i
    std::vector<SungNote> sung;       // the notes the song sings
    std::vector<SungLine> lines;      // the lines they make, in the order sung
    std::vector<SungNote> unsung;     // a further verse and choruses, text only
    int unsungRows = 0;               // rows the sung + unsung timeline spans
};

Composition Compose();
