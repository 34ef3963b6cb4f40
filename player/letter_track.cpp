// The letter track: on every tick one character of the text, two per row of
// the song, switches every channel that sounds the melody or a phoneme onto
// the phoneme instrument whose name holds that character, keeping its note.
#include "player/letter_track.h"

#include <algorithm>

#include "mixer/render.h"
#include "mixer/voice.h"
#include "player/channel.h"
#include "player/periods.h"

std::uint8_t currentLetter;

namespace {

// Instruments 0..22 are the phonemes; 23 is the melody instrument. Channels
// on any of them may be switched, channels on 24 and above never.
constexpr std::int32_t PhonemeCount = 23;
constexpr std::uint8_t HighestSwitchable = 23;
// A pattern that the song does not hold plays as 64 empty rows.
constexpr std::int32_t MissingPatternRows = 64;

std::int32_t PatternRows(const Song* song, std::uint8_t pattern) {
    if (song->patterns == nullptr || pattern >= song->patternCount) return MissingPatternRows;
    return song->patterns[pattern].rowCount;
}

// The index is 32-bit arithmetic that wraps; only a damaged song with
// millions of rows before an order gets there, and its index then still
// stays a plain number (out of the text, it reads 0).
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Absolute row of the song: the rows of every order before `order`, plus `row`.
std::uint32_t RowsBefore(const Song* song, std::int32_t order) {
    const std::int32_t last = std::clamp(order, 0, OrderTableSize);
    std::uint32_t rows = 0;
    for (std::int32_t o = 0; o < last; ++o) rows += static_cast<std::uint32_t>(PatternRows(song, song->orders[o]));
    return rows;
}

std::uint8_t FoldUpperCase(std::uint8_t c) {
    const std::int8_t s = static_cast<std::int8_t>(c);
    return (s >= 0x41 && s <= 0x5A) ? static_cast<std::uint8_t>(c + 0x20) : c;
}

// The name is read as a zero-terminated string: the 22 name bytes run on
// into the type byte, and the terminator after it always ends the string.
std::uint8_t NameByte(const Instrument& instrument, std::int32_t k) {
    if (k < 22) return instrument.name[k];
    if (k == 22) return instrument.type;
    return 0;
}

bool CanSwitch(const Channel& channel, std::int32_t phoneme) {
    return channel.instrument <= HighestSwitchable && channel.instrument != phoneme && channel.voice != nullptr &&
           channel.voice->sample != nullptr;
}

// The voice restarts from the first frame of the phoneme's sample; its step,
// gains and panning stay until the next tick's voice update takes the new
// period. No request is left for the voice update.
void SwitchChannel(const Song* song, Channel& channel, std::int32_t phoneme, Sample* sample) {
    Voice* voice = channel.voice;
    voice->positionInt = 0;
    voice->positionFrac = 0;
    voice->direction = DirectionForward;
    voice->startOffset = 0;
    voice->sample = sample;

    channel.instrument = static_cast<std::uint8_t>(phoneme);
    channel.realNote = static_cast<std::uint8_t>(channel.note + sample->relativeNote);
    const std::int32_t period = (song->flags & SongLinearTable) != 0 ? LinearPeriod(channel.realNote, sample->finetune)
                                                                      : AmigaPeriod(channel.realNote, sample->finetune);
    channel.targetPeriod = period;
    channel.period = period;
    channel.portaTarget = period;
}

void SwitchChannelsTo(const Song* song, std::int32_t phoneme, Sample* sample) {
    const int channels = ActiveChannelCount(song);
    for (int j = 0; j < channels; ++j) {
        Channel& channel = channelTable[j];
        if (CanSwitch(channel, phoneme)) SwitchChannel(song, channel, phoneme, sample);
    }
}

}  // namespace

std::int32_t LetterIndex(const Song* song) {
    const std::int32_t order = SongGetOrder(song);
    const std::int32_t row = SongGetRow(song);
    // Each row owns two letters: the first on the first half of its ticks.
    // Speed 0 has no halves; every tick reads the row's first letter.
    const std::int32_t half = song->speed != 0 ? (song->tick * 256) / song->speed : 0;
    const std::uint32_t absoluteRow = static_cast<std::uint32_t>(row) + RowsBefore(song, order);
    return Wrap(absoluteRow * 256u + static_cast<std::uint32_t>(half)) / 128;
}

void LetterTrackTick(Song* song) {
    if (song == nullptr) return;
    currentLetter = FoldUpperCase(LetterAt(LetterIndex(song)));
    const std::uint8_t c = currentLetter;
    if (c == 0 || song->instruments == nullptr) return;  // 0 is in no name

    const std::int32_t phonemes = std::min<std::int32_t>(PhonemeCount, std::max<std::int32_t>(song->instrumentCount, 0));
    for (std::int32_t i = 0; i < phonemes; ++i) {
        const Instrument& instrument = song->instruments[i];
        Sample* sample = instrument.samples[0] != nullptr ? instrument.samples[0] : &emptySample;
        // Every occurrence of the letter in the name switches again; after the
        // first the channels are already on this instrument and stay alone.
        for (std::int32_t k = 0; NameByte(instrument, k) != 0; ++k) {
            if (NameByte(instrument, k) == c) SwitchChannelsTo(song, i, sample);
        }
    }
}
