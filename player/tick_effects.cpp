// The later ticks of a row: envelopes and fade-out advance, and the volume
// column and the effect carry out the part that acts over time. Every change
// is a request in the channel's flags for the voice update.
#include "player/tick_effects.h"

#include "module/song.h"
#include "player/channel.h"
#include "player/modulators.h"
#include "player/periods.h"
#include "player/rows.h"
#include "player/slides.h"
#include "player/voice_update.h"

namespace {

constexpr std::uint8_t LowRequestBits = PitchChanged | VolumeChanged | PanningChanged | NoteStart;
constexpr std::int32_t LowestPortamentoPeriod = 56;
constexpr std::int32_t MaxGlobalVolume = 64;
constexpr std::int32_t MaxPanning = 255;
constexpr std::int32_t LinearSemitone = 64;

const PatternCell emptyCell{};

std::uint8_t High(std::uint8_t p) { return static_cast<std::uint8_t>(p >> 4); }
std::uint8_t Low(std::uint8_t p) { return static_cast<std::uint8_t>(p & 0x0F); }

// What a later tick works with for one channel.
struct ChannelTickWork {
    Channel& channel;
    const PatternCell& cell;
    const Instrument& instrument;
    Sample& sample;
};

void StepEnvelopes(Channel& channel, const Instrument& instrument) {
    if ((instrument.volumeType & EnvelopeOn) && !channel.volumeEnvelopeDone) {
        EnvelopeStep(channel, VolumeEnvelopeOf(instrument), VolumeEnvelopeCursor(channel), VolumeChanged);
    }
    if ((instrument.panningType & EnvelopeOn) && !channel.panningEnvelopeDone) {
        EnvelopeStep(channel, PanningEnvelopeOf(instrument), PanningEnvelopeCursor(channel), PanningChanged);
    }
}

void AdvanceVibrato(Channel& channel) { channel.vibratoPos = AdvancePhase(channel.vibratoPos, channel.vibratoSpeed); }

void VibratoTick(Channel& channel) {
    Vibrato(channel);
    AdvanceVibrato(channel);
}

// The volume column's slides and vibrato repeat on every later tick; the
// fine slides (0x8y, 0x9y) and the set commands acted on the row tick only.
void VolumeColumnTick(Channel& channel, std::uint8_t v) {
    const std::int32_t y = v & 0x0F;
    switch (v >> 4) {
        case 0x6: SlideVolumeDown(channel, y); break;
        case 0x7: SlideVolumeUp(channel, y); break;
        case 0xB:
            channel.vibratoDepth = static_cast<std::uint8_t>(y);
            VibratoTick(channel);
            break;
        case 0xD: SlidePanningUnbounded(channel, -y); break;
        case 0xE: SlidePanningUnbounded(channel, y); break;
        case 0xF: TonePortamento(channel); break;
        default: break;
    }
}

// One memory serves 5xy, 6xy and Axy; an up nibble wins over a down nibble.
void VolumeSlide(Channel& channel) {
    const std::uint8_t m = channel.volumeSlideMemory;
    if (High(m) != 0) {
        SlideVolumeUp(channel, High(m));
    } else if (Low(m) != 0) {
        SlideVolumeDown(channel, Low(m));
    } else {
        channel.flags |= VolumeChanged;
    }
}

// Cycles note, note + x, note + y over three ticks. On the linear scale a
// positive delta raises the pitch; on the Amiga scale the delta is the
// difference of the two periods, which is negative for a higher note.
void Arpeggio(const Song* song, ChannelTickWork& work, std::uint8_t p) {
    if (p == 0) return;
    Channel& channel = work.channel;
    const std::int32_t k = song->tick % 3;
    const std::int32_t offset = k == 0 ? 0 : (k == 1 ? High(p) : Low(p));
    if (song->flags & SongLinearTable) {
        channel.periodDelta = offset * LinearSemitone;
    } else if (k == 0) {
        channel.periodDelta = 0;
    } else {
        const std::int32_t finetune = work.sample.finetune;
        channel.periodDelta =
            AmigaPeriod(channel.realNote + offset, finetune) - AmigaPeriod(channel.realNote, finetune);
    }
    channel.flags |= PitchChanged;
}

void PortamentoUp(Channel& channel) {
    channel.period = SaturatingAdd(channel.period, -channel.portaUpMemory * 4);
    if (channel.period < LowestPortamentoPeriod) channel.period = LowestPortamentoPeriod;
    channel.periodDelta = 0;
    channel.flags |= PitchChanged;
}

// No lower pitch limit: the voice update answers absurd periods with its
// lowest step.
void PortamentoDown(Channel& channel) {
    channel.period = SaturatingAdd(channel.period, channel.portaDownMemory * 4);
    channel.periodDelta = 0;
    channel.flags |= PitchChanged;
}

void TonePortamentoTick(Channel& channel) {
    channel.periodDelta = 0;
    TonePortamento(channel);
}

void RetriggerNote(const Song* song, Channel& channel, std::uint8_t y) {
    if (y != 0 && song->tick % y == 0) channel.flags |= NoteStart | VolumeChanged | PitchChanged;
}

void NoteCut(const Song* song, Channel& channel, std::uint8_t y) {
    if (song->tick != y) return;
    channel.volume = 0;
    channel.flags |= VolumeChanged;
}

// The delayed note starts on tick y with the row's volume column; before
// that the channel's requests of this tick are dropped so it sounds on as
// before the row.
void NoteDelay(const Song* song, ChannelTickWork& work, std::uint8_t y) {
    Channel& channel = work.channel;
    if (song->tick != y) {
        channel.flags = static_cast<std::uint8_t>(channel.flags & ~LowRequestBits);
        return;
    }
    ResetInstrument(channel, work.sample);
    channel.period = channel.targetPeriod;
    channel.flags |= PitchChanged;
    if (work.cell.volume != 0) ApplyVolumeColumn(channel, work.cell.volume);
    channel.flags |= NoteStart;
}

void ExtendedTickEffect(const Song* song, ChannelTickWork& work, std::uint8_t p) {
    const std::uint8_t y = Low(p);
    switch (High(p)) {
        case 0x9: RetriggerNote(song, work.channel, y); break;
        case 0xC: NoteCut(song, work.channel, y); break;
        case 0xD: NoteDelay(song, work, y); break;
        default: break;
    }
}

// The global volume reaches a voice only at its channel's next volume
// request, so the slide sets no request of its own. Every channel whose
// cell holds H slides once.
void GlobalVolumeSlide(Song* song) {
    const std::uint8_t m = song->globalVolumeSlideMemory;
    if (High(m) != 0) {
        const std::int32_t volume = song->globalVolume + High(m);
        song->globalVolume = volume > MaxGlobalVolume ? MaxGlobalVolume : volume;
    } else if (Low(m) != 0) {
        const std::int32_t volume = song->globalVolume - Low(m);
        song->globalVolume = volume < 0 ? 0 : volume;
    }
}

void PanningSlide(Channel& channel) {
    const std::uint8_t m = channel.panningSlideMemory;
    if (High(m) != 0) {
        const std::int32_t panning = channel.panning + High(m);
        channel.panning = panning > MaxPanning ? MaxPanning : panning;
    } else if (Low(m) != 0) {
        const std::int32_t panning = channel.panning - Low(m);
        channel.panning = panning < 0 ? 0 : panning;
    }
    channel.flags |= PanningChanged;
}

std::int32_t RetriggerVolume(std::int32_t volume, std::uint8_t r) {
    switch (r) {
        case 1: return volume - 1;
        case 2: return volume - 2;
        case 3: return volume - 4;
        case 4: return volume - 8;
        case 5: return volume - 16;
        case 6: return (volume * 2) / 3;
        case 7: return volume >> 1;
        case 9: return volume + 1;
        case 10: return volume + 2;
        case 11: return volume + 4;
        case 12: return volume + 8;
        case 13: return volume + 16;
        case 14: return (volume * 3) / 2;
        case 15: return volume * 2;
        default: return volume;  // 0 and 8: unchanged
    }
}

void MultiRetrigger(const Song* song, Channel& channel) {
    if (channel.retrigInterval == 0 || song->tick % channel.retrigInterval != 0) return;
    if (channel.retrigVolume != 0) {
        const std::int32_t volume = RetriggerVolume(channel.volume, channel.retrigVolume);
        channel.volume = volume < 0 ? 0 : (volume > MaxChannelVolume ? MaxChannelVolume : volume);
        channel.flags |= VolumeChanged;
    }
    channel.flags |= NoteStart;
}

void TickEffect(Song* song, ChannelTickWork& work) {
    Channel& channel = work.channel;
    const std::uint8_t p = work.cell.parameter;
    switch (work.cell.effect) {
        case 0: Arpeggio(song, work, p); break;
        case 1: PortamentoUp(channel); break;
        case 2: PortamentoDown(channel); break;
        case 3: TonePortamentoTick(channel); break;
        case 4: VibratoTick(channel); break;
        case 5:
            TonePortamentoTick(channel);
            VolumeSlide(channel);
            break;
        case 6:
            VibratoTick(channel);
            VolumeSlide(channel);
            break;
        case 7: Tremolo(channel); break;
        case 10: VolumeSlide(channel); break;
        case 14: ExtendedTickEffect(song, work, p); break;
        case 17: GlobalVolumeSlide(song); break;
        case 25: PanningSlide(channel); break;
        case 27: MultiRetrigger(song, channel); break;
        case 29: Tremor(channel); break;
        default: break;
    }
}

void ChannelTick(Song* song, Channel& channel, const PatternCell& cell) {
    const Instrument& instrument = InstrumentAt(song, channel.instrument);
    Sample& sample = *SampleForNote(instrument, channel.note);
    ChannelTickWork work{channel, cell, instrument, sample};
    channel.volumeDelta = 0;
    channel.periodDelta = 0;
    channel.flags = 0;
    StepEnvelopes(channel, instrument);
    if (channel.keyOff) ApplyFadeout(channel, instrument);
    VolumeColumnTick(channel, cell.volume);
    TickEffect(song, work);
    AutoVibrato(channel, instrument);
    UpdateVoice(channel, sample, song);
}

}  // namespace

void TickEffects(Song* song) {
    const int channels = ActiveChannelCount(song);
    for (int c = 0; c < channels; ++c) {
        const PatternCell* cell = CurrentCell(song, c);
        ChannelTick(song, channelTable[c], cell ? *cell : emptyCell);
    }
}
