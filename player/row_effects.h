// The effect column on the row tick: one small function per effect.
#pragma once

#include <cstdint>

#include "module/song.h"

struct Channel;

// State of one pass over a row: a position jump (B) seen in a lower channel
// makes a pattern break (D) in a higher one keep the jump's order.
struct RowPass {
    bool positionJumpSeen;
};

// What row processing has settled for one channel before its effect runs.
struct ChannelRowWork {
    Channel& channel;
    const PatternCell& cell;
    const Instrument& instrument;  // selected for this row
    Sample& sample;                // selected for this row
    // The channel's pitch, volume and panning before the row: a note delay
    // puts them back until its tick comes.
    std::int32_t periodBefore;
    std::int32_t volumeBefore;
    std::int32_t panningBefore;
};

void ApplyRowEffect(Song* song, RowPass& pass, ChannelRowWork& work);
// Effect L: moves the volume envelope to a tick.
void SetVolumeEnvelopePosition(Channel& channel, const Instrument& instrument, std::uint8_t position);
