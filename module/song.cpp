/*
 * Defines the shared placeholder records; every sample entry of the unread instrument points at
 * the empty sample.
 */
#include "module/song.h"

Sample emptySample{};
Instrument emptyInstrument{};

namespace {

constexpr Instrument UnreadRecord() {
    Instrument record{};
    for (Sample*& sample : record.samples) sample = &emptySample;
    return record;
}

}  // namespace

// constinit forces constant initialization, so this is ready before any dynamic initializer reads
// it.
constinit Instrument unreadInstrument = UnreadRecord();
constinit Pattern unreadPattern{};
