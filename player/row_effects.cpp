// The effect column on the row tick. Parameters of 0 reuse the channel's
// memory where an effect has one; the effects that act over the row's later
// ticks only store their parameters here.
#include "player/row_effects.h"

#include "player/channel.h"
#include "player/modulators.h"
#include "player/slides.h"
#include "player/tick_driver.h"
#include "mixer/voice.h"

namespace {

constexpr std::uint8_t LowRequestBits = PitchChanged | VolumeChanged | PanningChanged | NoteStart;
constexpr std::int32_t LastBreakRow = 63;
constexpr std::int32_t MaxGlobalVolume = 64;
constexpr std::int32_t FirstTempoParameter = 32;

std::uint8_t High(std::uint8_t p) { return static_cast<std::uint8_t>(p >> 4); }
std::uint8_t Low(std::uint8_t p) { return static_cast<std::uint8_t>(p & 0x0F); }

void ClearRequests(Channel& channel, std::uint8_t bits) {
    channel.flags = static_cast<std::uint8_t>(channel.flags & ~bits);
}

void Remember(std::uint8_t& memory, std::uint8_t value) {
    if (value != 0) memory = value;
}

// The slide toward the note is carried out on the later ticks; the row's
// note neither sounds nor changes the pitch now.
void TonePortamentoRow(Channel& channel, std::uint8_t p) {
    Remember(channel.portaSpeed, p);
    channel.portaTarget = channel.targetPeriod;
    ClearRequests(channel, PitchChanged | NoteStart);
}

void TonePortamentoVolumeSlideRow(Channel& channel, std::uint8_t p) {
    channel.portaTarget = channel.targetPeriod;
    Remember(channel.volumeSlideMemory, p);
    ClearRequests(channel, PitchChanged | NoteStart);
}

// The row tick applies the vibrato at its current phase without moving it.
void VibratoRow(Channel& channel, std::uint8_t p) {
    Remember(channel.vibratoSpeed, High(p));
    Remember(channel.vibratoDepth, Low(p));
    Vibrato(channel);
}

void VibratoVolumeSlideRow(Channel& channel, std::uint8_t p) {
    Remember(channel.volumeSlideMemory, p);
    Vibrato(channel);
}

void TremoloRow(Channel& channel, std::uint8_t p) {
    Remember(channel.tremoloSpeed, High(p));
    Remember(channel.tremoloDepth, Low(p));
}

void SetPanning(Channel& channel, std::int32_t panning) {
    channel.panning = panning;
    channel.flags |= PanningChanged;
}

// An offset at or past the end of the sample's loop (its length when it has
// none) cannot start the note; the voice plays what it has from frame 0.
void SampleOffset(ChannelRowWork& work, std::uint8_t p) {
    Channel& channel = work.channel;
    if (p != 0) channel.sampleOffsetMemory = p;
    const std::uint32_t offset = static_cast<std::uint32_t>(channel.sampleOffsetMemory) * 256u;
    const std::uint32_t end = work.sample.loopStart + work.sample.loopLength;
    if (offset < end) {
        channel.voice->startOffset = static_cast<std::int32_t>(offset);
    } else {
        ClearRequests(channel, NoteStart);
        channel.flags |= RewindVoice;
    }
}

void PositionJump(Song* song, RowPass& pass, std::uint8_t p) {
    song->nextRow = 0;
    song->nextOrder = p >= song->songLength ? 0 : p;
    pass.positionJumpSeen = true;
}

void SetVolume(Channel& channel, std::uint8_t p) {
    channel.volume = p;  // no limit: 0x50 gives 80
    channel.flags |= VolumeChanged;
}

// The row is written in decimal digits; rows past 63 break to row 0. A jump
// in a lower channel of the same row keeps its order.
void PatternBreak(Song* song, const RowPass& pass, std::uint8_t p) {
    const std::int32_t row = 10 * High(p) + Low(p);
    song->nextRow = row > LastBreakRow ? 0 : row;
    if (!pass.positionJumpSeen) song->nextOrder = song->orderIndex + 1;
    if (song->nextOrder >= song->songLength) song->nextOrder = 0;
}

void SetSpeedOrTempo(Song* song, std::uint8_t p) {
    if (p < FirstTempoParameter) {
        song->speed = p;  // 0 too: every tick is then a row tick
    } else {
        SetBPM(song, p);
    }
}

void SetGlobalVolume(Song* song, Channel& channel, std::uint8_t p) {
    song->globalVolume = p > MaxGlobalVolume ? MaxGlobalVolume : p;
    channel.flags |= VolumeChanged;
}

void EnvelopePositionRow(ChannelRowWork& work, std::uint8_t p) {
    if (work.instrument.volumeType & EnvelopeOn) SetVolumeEnvelopePosition(work.channel, work.instrument, p);
}

void PanningSlideRow(Channel& channel, std::uint8_t p) {
    if (p == 0) return;
    channel.panningSlideMemory = p;
    channel.flags |= PanningChanged;
}

void MultiRetriggerRow(Channel& channel, std::uint8_t p) {
    if (p == 0) return;
    channel.retrigVolume = High(p);
    channel.retrigInterval = Low(p);
}

// A tremor whose times were never set (T00 first) has an on-time of 0 and
// silences the channel.
void TremorRow(Channel& channel, std::uint8_t p) {
    if (p != 0) {
        channel.tremorOn = static_cast<std::uint8_t>(High(p) + 1);
        channel.tremorOff = static_cast<std::uint8_t>(Low(p) + 1);
    }
    Tremor(channel);
}

void ExtraFinePortamento(Channel& channel, std::uint8_t p) {
    const std::uint8_t y = Low(p);
    switch (High(p)) {
        case 1:
            Remember(channel.extraFinePortaUpMemory, y);
            channel.period = SaturatingAdd(channel.period, -channel.extraFinePortaUpMemory);
            break;
        case 2:
            Remember(channel.extraFinePortaDownMemory, y);
            channel.period = SaturatingAdd(channel.period, channel.extraFinePortaDownMemory);
            break;
        default:
            break;
    }
}

void FinePortamentoUp(Channel& channel, std::uint8_t y) {
    Remember(channel.finePortaUpMemory, y);
    channel.period = SaturatingAdd(channel.period, -4 * channel.finePortaUpMemory);
}

void FinePortamentoDown(Channel& channel, std::uint8_t y) {
    Remember(channel.finePortaDownMemory, y);
    channel.period = SaturatingAdd(channel.period, 4 * channel.finePortaDownMemory);
}

void SetVibratoWaveform(Channel& channel, std::uint8_t y) {
    channel.waveControl = static_cast<std::uint8_t>((channel.waveControl & 0xF0) | y);
}

void SetTremoloWaveform(Channel& channel, std::uint8_t y) {
    channel.waveControl = static_cast<std::uint8_t>((channel.waveControl & 0x0F) | (y << 4));
}

// The finetune belongs to the sample record, which every channel playing it
// shares, and lasts until the song is loaded again; it counts from the next
// note on.
void SetFinetune(Sample& sample, std::uint8_t y) { sample.finetune = static_cast<std::int8_t>(y); }

// E60 marks the loop start; E6y (y > 0) plays the section y more times. The
// start and the count stay with the channel across patterns.
void PatternLoop(Song* song, Channel& channel, std::uint8_t y) {
    if (y == 0) {
        channel.loopRow = song->row;
        return;
    }
    if (channel.loopCount == 0) {
        channel.loopCount = y;
    } else {
        channel.loopCount -= 1;
    }
    if (channel.loopCount != 0) song->nextRow = channel.loopRow;
}

void FineVolumeSlideUp(Channel& channel, std::uint8_t y) {
    Remember(channel.fineVolumeSlideMemory, y);
    SlideVolumeUp(channel, channel.fineVolumeSlideMemory);
}

void FineVolumeSlideDown(Channel& channel, std::uint8_t y) {
    Remember(channel.fineVolumeSlideMemory, y);
    SlideVolumeDown(channel, channel.fineVolumeSlideMemory);
}

// Until the delay's tick the channel keeps sounding as it did before the
// row; the later ticks start the note.
void NoteDelayRow(ChannelRowWork& work) {
    Channel& channel = work.channel;
    ClearRequests(channel, LowRequestBits);
    channel.volume = work.volumeBefore;
    channel.period = work.periodBefore;
    channel.panning = work.panningBefore;
}

// The speed in force at this channel: an Fxx in a lower channel of the row
// already counts.
void PatternDelay(Song* song, std::uint8_t y) { song->patternDelayTicks = y * song->speed; }

void ExtendedRowEffect(Song* song, ChannelRowWork& work, std::uint8_t p) {
    Channel& channel = work.channel;
    const std::uint8_t y = Low(p);
    switch (High(p)) {
        case 0x1: FinePortamentoUp(channel, y); break;
        case 0x2: FinePortamentoDown(channel, y); break;
        case 0x4: SetVibratoWaveform(channel, y); break;
        case 0x5: SetFinetune(work.sample, y); break;
        case 0x6: PatternLoop(song, channel, y); break;
        case 0x7: SetTremoloWaveform(channel, y); break;
        case 0x8: SetPanning(channel, y * 16); break;
        case 0xA: FineVolumeSlideUp(channel, y); break;
        case 0xB: FineVolumeSlideDown(channel, y); break;
        case 0xD: NoteDelayRow(work); break;
        case 0xE: PatternDelay(song, y); break;
        default: break;  // E0, E3, E9, EC, EF: nothing on the row tick
    }
}

}  // namespace

void ApplyRowEffect(Song* song, RowPass& pass, ChannelRowWork& work) {
    Channel& channel = work.channel;
    const std::uint8_t p = work.cell.parameter;
    switch (work.cell.effect) {
        case 1: Remember(channel.portaUpMemory, p); break;
        case 2: Remember(channel.portaDownMemory, p); break;
        case 3: TonePortamentoRow(channel, p); break;
        case 4: VibratoRow(channel, p); break;
        case 5: TonePortamentoVolumeSlideRow(channel, p); break;
        case 6: VibratoVolumeSlideRow(channel, p); break;
        case 7: TremoloRow(channel, p); break;
        case 8: SetPanning(channel, p); break;
        case 9: SampleOffset(work, p); break;
        case 10: Remember(channel.volumeSlideMemory, p); break;
        case 11: PositionJump(song, pass, p); break;
        case 12: SetVolume(channel, p); break;
        case 13: PatternBreak(song, pass, p); break;
        case 14: ExtendedRowEffect(song, work, p); break;
        case 15: SetSpeedOrTempo(song, p); break;
        case 16: SetGlobalVolume(song, channel, p); break;
        case 17: Remember(song->globalVolumeSlideMemory, p); break;
        case 21: EnvelopePositionRow(work, p); break;
        case 25: PanningSlideRow(channel, p); break;
        case 27: MultiRetriggerRow(channel, p); break;
        case 29: TremorRow(channel, p); break;
        case 33: ExtraFinePortamento(channel, p); break;
        default: break;  // 0 and 20 (key-off, taken earlier) included
    }
}

// The envelope is placed on the segment that holds the position, as if it
// had run there tick by tick; a position at or past the last point ends it.
void SetVolumeEnvelopePosition(Channel& channel, const Instrument& instrument, std::uint8_t position) {
    const EnvelopePoint* points = instrument.volumeEnvelope;
    const std::int32_t count = instrument.volumePointCount;
    if (count == 0) return;  // no point to stand on
    const std::uint16_t p = position;
    std::int32_t j = 0;
    while (j < count && j + 1 < EnvelopeRoom && p > points[j + 1].x) ++j;
    channel.volumeEnvelopePoint = j;
    if (j >= count - 1) {
        channel.volumeEnvelopeValue = points[count - 1 < EnvelopeRoom ? count - 1 : EnvelopeRoom - 1].y;
        channel.volumeEnvelopeDone = 1;
        return;
    }
    const EnvelopePoint& from = points[j];
    const EnvelopePoint& to = points[j + 1];
    const std::int64_t span = static_cast<std::int64_t>(to.x) - from.x;
    const std::int64_t rise = (static_cast<std::int64_t>(to.y) - from.y) * 65536;
    const std::int32_t slope = span == 0 ? 0 : static_cast<std::int32_t>(rise / span);
    const std::int64_t fixed = static_cast<std::int64_t>(from.y) * 65536 + (static_cast<std::int64_t>(p) - from.x) * slope;
    channel.volumeEnvelopeDone = 0;
    channel.volumeEnvelopeTick = p;
    channel.volumeEnvelopeSlope = slope;
    channel.volumeEnvelopeFixed = static_cast<std::int32_t>(fixed);
    channel.volumeEnvelopePoint = j + 1;
    channel.volumeEnvelopeValue = channel.volumeEnvelopeFixed >> 16;
}
