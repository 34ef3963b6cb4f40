#include "tools/songbuilder/composition.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

constexpr int BarRows = 16;
constexpr int PatternRows = 64;

std::uint8_t Volume(int v) { return static_cast<std::uint8_t>(0x10 + v); }

// "C#4" -> 49; octave 4 holds middle C.
int NoteIndex(const std::string& name) {
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int semitone = semitones[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#') { ++semitone; ++at; }
    return 12 * (name[at] - '0') + semitone;
}

struct LineNote {
    int offset;
    int length;
    int note;  // -1: rest
    std::string syllable;
};

// A line of tokens "syllable:NOTE:rows" or "-rows" (a rest).
std::vector<LineNote> ParseLine(const std::string& line) {
    std::vector<LineNote> out;
    std::istringstream in(line);
    std::string token;
    int offset = 0;
    while (in >> token) {
        if (token[0] == '-') {
            const int rows = std::atoi(token.c_str() + 1);
            out.push_back({offset, rows, -1, ""});
            offset += rows;
            continue;
        }
        const std::size_t a = token.find(':');
        const std::size_t b = token.find(':', a + 1);
        const std::string syllable = token.substr(0, a) == "~" ? "" : token.substr(0, a);
        const int rows = std::atoi(token.c_str() + b + 1);
        out.push_back({offset, rows, NoteIndex(token.substr(a + 1, b - a - 1)), syllable});
        offset += rows;
    }
    return out;
}

struct Chord {
    int root;      // bass note
    int pad[3];    // pad voicing
};

Chord ChordNamed(const std::string& name) {
    if (name == "Am") return {NoteIndex("A2"), {NoteIndex("A3"), NoteIndex("C4"), NoteIndex("E4")}};
    if (name == "F") return {NoteIndex("F2"), {NoteIndex("A3"), NoteIndex("C4"), NoteIndex("F4")}};
    if (name == "C") return {NoteIndex("C3"), {NoteIndex("G3"), NoteIndex("C4"), NoteIndex("E4")}};
    if (name == "G") return {NoteIndex("G2"), {NoteIndex("G3"), NoteIndex("B3"), NoteIndex("D4")}};
    if (name == "Em") return {NoteIndex("E2"), {NoteIndex("G3"), NoteIndex("B3"), NoteIndex("E4")}};
    std::fprintf(stderr, "unknown chord %s\n", name.c_str());
    std::abort();
}

enum class Groove { None, HatsOnly, Verse, Chorus };

struct Section {
    std::vector<std::string> chords;  // one per bar
    std::string voice[2];             // two lines of 32 rows
    std::string words[2];             // their words in plain English
    std::string lead[2];
    Groove groove[4];                 // per bar
    bool pad = true;
    bool arpeggio = false;
    bool fill = false;                // snare fill in the last bar
};

// The sung lines, as tokens "syllable:rows" or "-rows" (a rest). The words,
// as sounds: "w" is the letter u used as a glide, "J" the letter j as a
// glide; 1 2 3 are the vowels of "cat", "the" and "saw".
// The voice recites every line on A-3, the pitch its samples are made for.
// Every sample plays at the pitch of its note, so a sung melody moves every
// formant with it: a fifth up puts each vowel's resonances half as high
// again, where they belong to another vowel, and the words are lost. On its
// own pitch every sound keeps the resonances it was built with. A-3 is the
// root of Am, a chord tone of F, the sixth over C, the ninth over G and the
// eleventh over Em: a pedal that sits in every chord of the song. The tune
// is the lead's, in the intro and the interlude.
const char* const Verse1[4] = {
    "-2 he:2 lo:4 aj:2 1m:2 2:2 taj:4 ni:2 vojs:12",
    "-2 me:2 d2:2 le:2 t2s:4 laj:4 baj:4 lajn:12",
    "-2 e:2 vri:4 tik:4 2:2 li:2 t2l:4 saun:12",
    "-2 e:2 vri:4 ro:4 2:2 s3n:4 3v:2 majn:12"};
const char* const Verse2[4] = {
    "-2 taj:4 ni:2 nam:4 b2s:4 tel:4 mi:2 wen:10",
    "-2 li:2 t2l:4 le:2 t2s:4 tel:4 mi:2 hau:12",
    "-2 so:2 aj:2 sin:4 dem:4 wan:4 baj:4 wan:10",
    "-2 1n:2 aj:2 sin:4 dem:4 hir:4 1n:2 nau:12"};
const char* const Verse3[4] = {
    "-2 wen:4 d2:2 last:4 lajn:4 fejd:4 2:2 wej:10",
    "-2 sta:4 t2:2 gen:4 fr3m:4 le:2 t2:2 wan:12",
    "-2 e:2 vri:4 lup:4 2:2 bra:4 nu:2 dej:12",
    "-2 til:4 d2:2 s3n:4 iv:4 dan:16"};
const char* const Chorus[4] = {
    "sin:4 2:2 l3n:10 sin:4 2:2 l3n:8 -2",
    "3l:2 d2:2 le:2 t2s:4 in:2 maj:4 s3n:12 -4",
    "sin:4 2:2 l3n:10 sin:4 2:2 l3n:8 -2",
    "aj:2 wil:4 sin:4 3l:2 najt:4 l3n:12 -4"};
// The same lines in plain English, for a listener checking the words.
const char* const Verse1Words[4] = {"hello I am a tiny voice", "made of letters line by line",
                                    "every tick a little sound", "every row a song of mine"};
const char* const Verse2Words[4] = {"tiny numbers tell me when", "little letters tell me how",
                                    "so I sing them one by one", "and I sing them here and now"};
const char* const ChorusWords[4] = {"sing along sing along", "all the letters in my song", "sing along sing along",
                                    "I will sing all night long"};
const char* const LaLaWords = "la la la la la la la la la";
const char* const TagWords = "sing along";

const char* const LaLa = "la:2 la:2 la:4 la:2 la:2 la:4 la:6 la:2 la:8";
const char* const Tag = "sin:4 2:2 l3n:14 -12";

const char* const HookA = "A5:2 C6:2 E6:4 D6:2 C6:2 D6:4 C6:2 A5:2 C6:4 A5:8";
const char* const HookB = "G5:2 C6:2 E6:4 D6:2 C6:2 B5:4 D6:6 C6:2 B5:4 G5:4";
const char* const Pickup = "-16 D6:4 C6:4 B5:4 G5:4";

// The line with every note token rewritten by `complete` (rests stay), in
// the full notation "syllable:NOTE:rows" that ParseLine reads.
std::string Completed(const std::string& line, const std::function<std::string(const std::string&)>& complete) {
    std::istringstream in(line);
    std::string token, out;
    while (in >> token) {
        if (!out.empty()) out += ' ';
        out += token[0] == '-' ? token : complete(token);
    }
    return out;
}

// Lead lines carry no syllables: "NOTE:rows".
std::string AsLeadLine(const std::string& line) {
    return Completed(line, [](const std::string& token) { return "x:" + token; });
}

// Sung lines name no note: every syllable is sung on the reciting tone.
constexpr const char* RecitingTone = "A3";

std::string Recited(const std::string& line) {
    return Completed(line, [](const std::string& token) {
        const std::size_t colon = token.find(':');
        return token.substr(0, colon) + ":" + RecitingTone + token.substr(colon);
    });
}

std::vector<Section> Sections() {
    const Groove H = Groove::HatsOnly, V = Groove::Verse, C = Groove::Chorus;
    std::vector<Section> s(11);
    s[0] = {{"Am", "F", "C", "G"}, {"-32", "-32"}, {"", ""}, {HookA, HookB}, {H, H, V, V}, true, false, true};
    s[1] = {{"Am", "F", "C", "G"}, {Verse1[0], Verse1[1]}, {Verse1Words[0], Verse1Words[1]}, {"-32", "-32"},
            {V, V, V, V}};
    s[2] = {{"Am", "F", "C", "G"}, {Verse1[2], Verse1[3]}, {Verse1Words[2], Verse1Words[3]}, {"-32", "-32"},
            {V, V, V, V}, true, false, true};
    s[3] = {{"F", "G", "Em", "Am"}, {Chorus[0], Chorus[1]}, {ChorusWords[0], ChorusWords[1]}, {"-32", "-32"},
            {C, C, C, C}, true, true};
    s[4] = {{"F", "G", "C", "C"}, {Chorus[2], Chorus[3]}, {ChorusWords[2], ChorusWords[3]}, {"-32", "-32"},
            {C, C, C, C}, true, true, true};
    s[5] = {{"Am", "F", "C", "G"}, {"-32", LaLa}, {"", LaLaWords}, {HookA, "-32"}, {V, V, V, V}, true, true};
    s[6] = {{"Am", "F", "C", "G"}, {Verse2[0], Verse2[1]}, {Verse2Words[0], Verse2Words[1]}, {"-32", "-32"},
            {V, V, V, V}};
    s[7] = {{"Am", "F", "C", "G"}, {Verse2[2], Verse2[3]}, {Verse2Words[2], Verse2Words[3]}, {"-32", "-32"},
            {V, V, V, V}, true, false, true};
    s[8] = {{"F", "G", "Em", "Am"}, {Chorus[0], Chorus[1]}, {ChorusWords[0], ChorusWords[1]}, {"-32", "-32"},
            {C, C, C, C}, true, true};
    s[9] = {{"F", "G", "C", "C"}, {Chorus[2], Chorus[3]}, {ChorusWords[2], ChorusWords[3]}, {"-32", "-32"},
            {C, C, C, C}, true, true, true};
    s[10] = {{"F", "G"}, {Tag, ""}, {TagWords, ""}, {Pickup, ""}, {V, V}, true, false, true};
    for (Section& section : s)
        for (std::string& line : section.voice) line = Recited(line);
    return s;
}

void PutNote(XmPattern& p, int row, int channel, int note, int instrument, int volume, int panning = -1) {
    XmCell& cell = p.At(row, channel);
    cell.note = static_cast<std::uint8_t>(note + 1);
    cell.instrument = static_cast<std::uint8_t>(instrument);
    cell.volume = Volume(volume);
    if (panning >= 0) {
        cell.effect = 8;
        cell.parameter = static_cast<std::uint8_t>(panning);
    }
}

// A key-off never replaces a note that is already there.
void PutKeyOff(XmPattern& p, int row, int channel) {
    if (row < p.rows && p.At(row, channel).note == 0) p.At(row, channel).note = KeyOffNote;
}

// The sung line: every note names the melody instrument (so its volume and
// key-off state are reset), rests are key-offs, and notes of half a bar or
// more get a vibrato from their fifth row on.
void WriteVoiceLine(XmPattern& p, int startRow, const std::string& line) {
    for (const LineNote& n : ParseLine(line)) {
        const int row = startRow + n.offset;
        if (n.note < 0) {
            PutKeyOff(p, row, VoiceChannel);
            continue;
        }
        PutNote(p, row, VoiceChannel, n.note, MelodyInstrument, 64);
        for (int r = row + 4; n.length >= 8 && r < row + n.length; ++r) {
            p.At(r, VoiceChannel).effect = 4;
            p.At(r, VoiceChannel).parameter = 0x53;
        }
    }
}

// Every lead note is released where it ends (a later note in the same cell
// replaces the key-off); one that reaches the pattern's end is released on
// its last row by the key-off effect, since its looped sample would
// otherwise hold on under everything that follows.
void WriteLeadLine(XmPattern& p, int startRow, const std::string& line, int channel, int volume) {
    for (const LineNote& n : ParseLine(AsLeadLine(line))) {
        const int row = startRow + n.offset;
        if (n.note < 0) continue;
        PutNote(p, row, channel, n.note, LeadInstrument, volume, 96);
        if (row + n.length < p.rows) PutKeyOff(p, row + n.length, channel);
        else if (p.At(p.rows - 1, channel).effect == 0) p.At(p.rows - 1, channel).effect = KeyOffEffect;
    }
}

// How the band makes room for the voice: under a sung line the parts that
// share its frequencies play softer (the hi-hat's hiss masks s, t and f, the
// pad's and the arpeggio's harmonics fill the formant region, the snare's
// crack covers whole syllables), and the kick and the round bass, which
// carry the groove below the voice, step back by half, as a mix engineer
// would set them under a singer. Where nobody sings the band plays out.
struct Levels {
    int hatOffBeat, hatOnBeat, hatGhost, pad, arpeggioAccent, arpeggio, snare, kick, bass;
};
constexpr Levels Open = {.hatOffBeat = 36, .hatOnBeat = 22, .hatGhost = 12, .pad = 28, .arpeggioAccent = 18,
                         .arpeggio = 12, .snare = 60, .kick = 64, .bass = 52};
constexpr Levels UnderVoice = {.hatOffBeat = 2, .hatOnBeat = 2, .hatGhost = 1, .pad = 2, .arpeggioAccent = 1,
                               .arpeggio = 1, .snare = 12, .kick = 32, .bass = 28};

// The kick that pushes into the second half of the bar is softer than the
// beats: 11/16 of them in the chorus, 9/16 in the verse.
int PushKickLevel(const Levels& levels, Groove groove) {
    return levels.kick * (groove == Groove::Chorus ? 11 : 9) / 16;
}

void WriteDrums(XmPattern& p, int bar, Groove groove, bool fill, const Levels& levels) {
    const int base = bar * BarRows;
    if (groove == Groove::None) return;
    for (int r = 0; r < BarRows; r += 2) {
        const bool offBeat = (r % 4) == 2;
        PutNote(p, base + r, 4, NoteIndex("C4"), HatInstrument, offBeat ? levels.hatOffBeat : levels.hatOnBeat, 160);
        if (groove == Groove::Chorus && r % 4 == 2)
            PutNote(p, base + r + 1, 4, NoteIndex("C4"), HatInstrument, levels.hatGhost, 160);
    }
    if (groove == Groove::HatsOnly) return;
    const int kicks[] = {0, 8};
    for (int k : kicks) PutNote(p, base + k, 2, NoteIndex("C4"), KickInstrument, levels.kick);
    PutNote(p, base + (groove == Groove::Chorus ? 10 : 11), 2, NoteIndex("C4"), KickInstrument,
            PushKickLevel(levels, groove));
    PutNote(p, base + 4, 3, NoteIndex("C4"), SnareInstrument, levels.snare);
    PutNote(p, base + 12, 3, NoteIndex("C4"), SnareInstrument, levels.snare);
    if (!fill) return;
    const int fillVolumes[4] = {22, 28, 34, 42};
    for (int i = 0; i < 4; ++i) PutNote(p, base + 12 + i, 3, NoteIndex("C4") + (i % 2), SnareInstrument, fillVolumes[i]);
}

// A driving bass: root, octave and fifth in a syncopated eighth pattern,
// straight eighths in the chorus.
void WriteBass(XmPattern& p, int bar, const Chord& chord, Groove groove, const Levels& levels) {
    const int base = bar * BarRows;
    if (groove == Groove::None || groove == Groove::HatsOnly) return;
    struct Hit { int row; int interval; int length; };
    static const Hit verse[] = {{0, 0, 3}, {3, 0, 2}, {6, 12, 2}, {8, 0, 3}, {11, 0, 2}, {14, 7, 2}};
    static const Hit chorus[] = {{0, 0, 2}, {2, 0, 2}, {4, 12, 2}, {6, 0, 2}, {8, 0, 2}, {10, 0, 2}, {12, 12, 2}, {14, 7, 2}};
    const Hit* hits = groove == Groove::Chorus ? chorus : verse;
    const int count = groove == Groove::Chorus ? 8 : 6;
    for (int i = 0; i < count; ++i) {
        PutNote(p, base + hits[i].row, 1, chord.root + hits[i].interval, BassInstrument, levels.bass);
        const int end = hits[i].row + hits[i].length;
        const int next = i + 1 < count ? hits[i + 1].row : BarRows;
        if (end < next) PutKeyOff(p, base + end, 1);
    }
}

void WritePad(XmPattern& p, int bar, const Chord& chord, const Levels& levels) {
    static const int panning[3] = {72, 128, 184};
    for (int v = 0; v < 3; ++v) PutNote(p, bar * BarRows, 6 + v, chord.pad[v], PadInstrument, levels.pad, panning[v]);
}

// Sixteenths up and down the chord an octave above the pad.
void WriteArpeggio(XmPattern& p, int bar, const Chord& chord, const Levels& levels) {
    static const int order[4] = {0, 1, 2, 1};
    for (int r = 0; r < BarRows; ++r)
        PutNote(p, bar * BarRows + r, 9, chord.pad[order[r % 4]] + 12, LeadInstrument,
                r % 4 == 0 ? levels.arpeggioAccent : levels.arpeggio, 176);
}

// Whether a line is sung over the bar: the first two bars belong to the
// section's first line, the next two to its second.
bool BarUnderVoice(const Section& s, int bar) {
    const std::string& line = s.voice[bar < 2 ? 0 : 1];
    for (const LineNote& n : ParseLine(line))
        if (n.note >= 0) return true;
    return false;
}

XmPattern BuildPattern(const Section& s) {
    const int bars = static_cast<int>(s.chords.size());
    XmPattern p(bars * BarRows, ChannelCount);
    for (int line = 0; line < 2; ++line) {
        if (!s.voice[line].empty()) WriteVoiceLine(p, line * 32, s.voice[line]);
        if (!s.lead[line].empty()) WriteLeadLine(p, line * 32, s.lead[line], 5, 28);
    }
    for (int bar = 0; bar < bars; ++bar) {
        const Chord chord = ChordNamed(s.chords[bar]);
        const Levels& levels = BarUnderVoice(s, bar) ? UnderVoice : Open;
        WriteDrums(p, bar, s.groove[bar], s.fill && bar == bars - 1, levels);
        WriteBass(p, bar, chord, s.groove[bar], levels);
        if (s.pad) WritePad(p, bar, chord, levels);
        if (s.arpeggio) WriteArpeggio(p, bar, chord, levels);
    }
    return p;
}

void CollectSung(std::vector<SungNote>& out, int startRow, const std::string& line) {
    for (const LineNote& n : ParseLine(line))
        if (n.note >= 0) out.push_back({startRow + n.offset, n.length, n.note, n.syllable});
}

// After the song's 672 rows the text goes on as if the song did: 48 quiet
// rows, a third verse, four choruses and the tag (none of it is ever sung).
void CollectUnsung(Composition& c) {
    int row = SongRows + 48;
    for (int i = 0; i < 4; ++i, row += 32) CollectSung(c.unsung, row, Recited(Verse3[i]));
    for (int twice = 0; twice < 2; ++twice)
        for (int i = 0; i < 4; ++i, row += 32) CollectSung(c.unsung, row, Recited(Chorus[i]));
    CollectSung(c.unsung, row, Recited(Tag));
    c.unsungRows = row + 32 + 32 - SongRows;
}

}  // namespace

Composition Compose() {
    Composition c;
    const std::vector<Section> sections = Sections();
    int row = 0;
    for (const Section& s : sections) {
        c.patterns.push_back(BuildPattern(s));
        for (int line = 0; line < 2; ++line) {
            if (!s.voice[line].empty()) CollectSung(c.sung, row + line * 32, s.voice[line]);
            if (!s.words[line].empty()) c.lines.push_back({row + line * 32, s.words[line], s.voice[line]});
        }
        row += c.patterns.back().rows;
    }
    CollectUnsung(c);
    return c;
}
