// Row processing: on the first tick of a row every channel reads its cell,
// takes the instrument and note, applies the volume column and the effect,
// steps its envelopes once and hands the result to its voice.
#include "player/rows.h"

#include "module/song.h"
#include "module/cell_codes.h"
#include "player/channel.h"
#include "player/modulators.h"
#include "player/periods.h"
#include "player/row_effects.h"
#include "player/slides.h"
#include "player/voice_update.h"
#include "mixer/voice.h"

namespace {

// Instrument numbers of the file below this (the phonemes and the melody)
// are taken only by a silent channel: while it sounds, the phoneme the
// letter track chose stays in force.
constexpr std::uint8_t FirstFreeInstrumentNumber = 25;
constexpr int SampleMapNotes = 96;

const PatternCell emptyCell{};

bool IsNote(std::uint8_t note) { return note >= 1 && note <= 254; }

bool IsTonePortamentoRow(const PatternCell& cell) {
    return cell.effect == TonePortamentoEffect || cell.effect == TonePortamentoSlideEffect;
}

bool VoiceIsSilent(const Channel& channel) { return channel.voice->sample == nullptr; }

void TakeInstrument(Channel& channel, const PatternCell& cell, bool tonePortamentoRow) {
    if (cell.instrument == 0 || tonePortamentoRow) return;
    if (cell.instrument >= FirstFreeInstrumentNumber || VoiceIsSilent(channel)) {
        channel.instrument = static_cast<std::uint8_t>(cell.instrument - 1);
    }
}

void TakeNote(Channel& channel, const PatternCell& cell, bool tonePortamentoRow) {
    if (IsNote(cell.note) && !tonePortamentoRow) channel.note = static_cast<std::uint8_t>(cell.note - 1);
}

// The tremolo offset of the last tick stays in the volume when a tremolo
// ends, so the volume does not jump back.
void StartRowState(Channel& channel, const PatternCell& cell) {
    if (channel.lastEffect == 7 && cell.effect != 7) channel.volume += channel.volumeDelta;
    channel.volumeDelta = 0;
    channel.lastEffect = cell.effect;
    channel.flags = 0;
}

std::int32_t NotePeriod(const Song* song, std::uint8_t realNote, std::int8_t finetune) {
    if (song->flags & SongLinearTable) return LinearPeriod(realNote, finetune);
    return AmigaPeriod(realNote, finetune);
}

// A note sets the destination of a tone portamento; outside one it also
// becomes the pitch. The note start is requested on a tone portamento row
// too: its effect takes the request back.
void StartNote(const Song* song, Channel& channel, const PatternCell& cell, const Sample& sample,
               bool tonePortamentoRow) {
    if (!IsNote(cell.note)) return;
    channel.realNote = static_cast<std::uint8_t>(cell.note - 1 + sample.relativeNote);
    channel.targetPeriod = NotePeriod(song, channel.realNote, sample.finetune);
    if (!tonePortamentoRow) channel.period = channel.targetPeriod;
    channel.flags = NoteStart;
}

void StepEnvelopesOnRow(Channel& channel, const Instrument& instrument) {
    if (instrument.volumeType & EnvelopeOn) {
        if (!channel.volumeEnvelopeDone) {
            EnvelopeStep(channel, VolumeEnvelopeOf(instrument), VolumeEnvelopeCursor(channel), VolumeChanged);
        }
    } else if (channel.keyOff) {
        // A released instrument without a volume envelope falls silent at once.
        channel.volumeEnvelopeValue = 0;
    }
    if ((instrument.panningType & EnvelopeOn) && !channel.panningEnvelopeDone) {
        EnvelopeStep(channel, PanningEnvelopeOf(instrument), PanningEnvelopeCursor(channel), PanningChanged);
    }
}

void ProcessChannelRow(Song* song, RowPass& pass, Channel& channel, const PatternCell& cell) {
    const bool tonePortamentoRow = IsTonePortamentoRow(cell);
    TakeInstrument(channel, cell, tonePortamentoRow);
    TakeNote(channel, cell, tonePortamentoRow);
    const Instrument& instrument = InstrumentAt(song, channel.instrument);
    Sample& sample = *SampleForNote(instrument, channel.note);
    ChannelRowWork work{channel, cell, instrument, sample, channel.period, channel.volume, channel.panning};
    StartRowState(channel, cell);
    StartNote(song, channel, cell, sample, tonePortamentoRow);
    channel.periodDelta = 0;
    channel.flags |= PitchChanged | VolumeChanged;
    if (cell.instrument != 0) ResetInstrument(channel, sample);
    if (cell.volume != 0) ApplyVolumeColumn(channel, cell.volume);
    if (cell.note == KeyOffNote || cell.effect == KeyOffEffect) channel.keyOff = 1;
    StepEnvelopesOnRow(channel, instrument);
    if (channel.keyOff) ApplyFadeout(channel, instrument);
    ApplyRowEffect(song, pass, work);
    AutoVibrato(channel, instrument);
    UpdateVoice(channel, sample, song);
}

}  // namespace

const Pattern* PatternAtOrder(const Song* song, std::int32_t orderIndex) {
    if (orderIndex < 0 || orderIndex >= song->songLength || orderIndex > 255) return nullptr;
    const std::uint8_t number = song->orders[orderIndex];
    if (song->patterns == nullptr || number >= song->patternCount) return nullptr;
    return &song->patterns[number];
}

// A row the pattern does not have (a break or loop to a row past its end,
// every row of a pattern of 0 rows), a row past the grid the file reached,
// or a pattern the song does not hold reads as empty.
const PatternCell* CurrentCell(const Song* song, int channel) {
    const Pattern* pattern = PatternAtOrder(song, song->orderIndex);
    if (pattern == nullptr || pattern->cells == nullptr) return nullptr;
    if (song->row < 0 || song->row >= pattern->rowCount - pattern->unheldRows) return nullptr;
    if (channel < 0 || channel >= song->channelCount) return nullptr;
    const std::int64_t index = static_cast<std::int64_t>(song->row) * song->channelCount + channel;
    return &pattern->cells[index];
}

Sample* SampleForNote(const Instrument& instrument, std::uint8_t note) {
    if (note >= SampleMapNotes) return &emptySample;
    const std::uint8_t slot = instrument.sampleMap[note];
    if (slot >= MaxSamplesPerInstrument || instrument.samples[slot] == nullptr) return &emptySample;
    return instrument.samples[slot];
}

const Instrument& InstrumentAt(const Song* song, std::uint8_t index) {
    if (song->instruments == nullptr || index >= song->instrumentCount) return emptyInstrument;
    return song->instruments[index];
}

void ResetInstrument(Channel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.panning = sample.panning;
    channel.volumeEnvelopeValue = 64;
    channel.volumeEnvelopePoint = 0;
    channel.volumeEnvelopeTick = 0;
    channel.volumeEnvelopeSlope = 0;
    channel.panningEnvelopeValue = 32;
    channel.panningEnvelopePoint = 0;
    channel.panningEnvelopeTick = 0;
    channel.panningEnvelopeSlope = 0;
    channel.keyOff = 0;
    channel.fadeout = 65536;
    channel.volumeEnvelopeDone = 0;
    channel.panningEnvelopeDone = 0;
    channel.autoVibratoSweep = 0;
    channel.autoVibratoPos = 0;
    // Waveforms 4 and above keep their phase across notes.
    if ((channel.waveControl & 0x0F) < 4) channel.vibratoPos = 0;
    if ((channel.waveControl >> 4) < 4) channel.tremoloPos = 0;
    channel.flags |= VolumeChanged | PanningChanged;
    channel.tremorCount = 0;
}

void ApplyVolumeColumn(Channel& channel, std::uint8_t v) {
    const std::int32_t y = v & 0x0F;
    switch (v >> 4) {
        case 0x1: case 0x2: case 0x3: case 0x4:
            channel.volume = v - 0x10;
            channel.flags |= VolumeChanged;
            break;
        case 0x5:
            if (v == 0x50) {
                channel.volume = 64;
                channel.flags |= VolumeChanged;
            }
            break;
        case 0x6: case 0x8:
            SlideVolumeDown(channel, y);
            break;
        case 0x7: case 0x9:
            SlideVolumeUp(channel, y);
            break;
        case 0xA:
            channel.vibratoSpeed = static_cast<std::uint8_t>(y);
            break;
        case 0xB:
            channel.vibratoDepth = static_cast<std::uint8_t>(y);
            break;
        case 0xC:
            channel.panning = y * 16;
            channel.flags |= PanningChanged;
            break;
        case 0xD:
            SlidePanningUnbounded(channel, -y);
            break;
        case 0xE:
            SlidePanningUnbounded(channel, y);
            break;
        case 0xF:
            // Tone portamento from the volume column: the note has already
            // set the pitch; only its start is cancelled.
            if (y != 0) channel.portaSpeed = static_cast<std::uint8_t>(y * 16);
            channel.portaTarget = channel.targetPeriod;
            channel.flags &= static_cast<std::uint8_t>(~NoteStart);
            break;
        default:
            break;
    }
}

void ProcessRow(Song* song) {
    song->nextRow = -1;
    song->nextOrder = -1;
    RowPass pass{false};
    const int channels = ActiveChannelCount(song);
    for (int c = 0; c < channels; ++c) {
        const PatternCell* cell = CurrentCell(song, c);
        ProcessChannelRow(song, pass, channelTable[c], cell ? *cell : emptyCell);
    }
}
