// Structural checks on a loaded song: the invariants every part of the
// player relies on, whatever file the song came from. Header-only so the
// fuzzing harness can use it without the test support library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "module/song.h"

namespace song_sanity {

inline std::string CheckSample(const Sample* s) {
    if (s->loopType != LoopNone && s->loopType != LoopForward && s->loopType != LoopPingPong) return "loop type";
    if ((s->length == 0) != (s->data == nullptr)) return "data without length or length without data";
    if (s->loopType == LoopNone && (s->loopStart != 0 || s->loopLength != s->length)) return "unlooped loop bounds";
    if (s->loopType != LoopNone && s->loopLength == 0) return "empty loop";
    if (static_cast<std::uint64_t>(s->loopStart) + s->loopLength > s->length) return "loop past the end";
    if (s->length == 0) return "";
    if (s->bitsPerSample != 16) return "width after loading";
    // The 8 frames after the data are zero, except a guard frame at the loop end.
    const std::uint32_t guard = s->loopType == LoopNone ? UINT32_MAX : s->loopStart + s->loopLength;
    for (std::uint32_t k = s->length; k < s->length + 8; ++k) {
        if (k != guard && s->data[k] != 0) return "non-zero frame after the data";
    }
    if (guard != UINT32_MAX) {
        const std::int16_t expected = s->loopType == LoopForward ? s->data[s->loopStart] : s->data[guard - 1];
        if (s->data[guard] != expected) return "guard frame";
    }
    return "";
}

inline std::string CheckInstrument(const Instrument& inst) {
    if (inst.sampleCount < 0 || inst.sampleCount > MaxSamplesPerInstrument) return "sample count";
    if (inst.nameTerminator != 0) return "name terminator";
    for (std::int32_t j = 0; j < MaxSamplesPerInstrument; ++j) {
        const Sample* s = inst.samples[j];
        if (s == nullptr) return "null sample entry";
        if (j >= inst.sampleCount) {
            if (s != &emptySample) return "entry past the count is not the empty sample";
            continue;
        }
        if (s == &emptySample) return "owned entry is the empty sample";
        const std::string defect = CheckSample(s);
        if (!defect.empty()) return "sample " + std::to_string(j) + ": " + defect;
    }
    if (inst.volumePointCount > EnvelopeStoredPoints || inst.panningPointCount > EnvelopeStoredPoints)
        return "envelope point count";
    if (inst.volumePointCount < 2 && inst.volumeType != 0) return "volume envelope on with < 2 points";
    if (inst.panningPointCount < 2 && inst.panningType != 0) return "panning envelope on with < 2 points";
    if ((inst.volumeType & EnvelopeLoop) &&
        (inst.volumeLoopStart >= inst.volumePointCount || inst.volumeLoopEnd >= inst.volumePointCount))
        return "volume loop outside the points";
    if ((inst.panningType & EnvelopeLoop) &&
        (inst.panningLoopStart >= inst.panningPointCount || inst.panningLoopEnd >= inst.panningPointCount))
        return "panning loop outside the points";
    return "";
}

// Reads every cell (or, when everyCell is false, the first and last of each
// grid), so a grid smaller than its row count says is caught by the address
// sanitizer.
inline std::string CheckPatterns(const Song* song, bool everyCell) {
    if (song->patternCount < song->usedPatternCount) return "fewer patterns than the orders use";
    if (song->patternCount > 0 && song->patterns == nullptr) return "no pattern array";
    const std::int64_t channels = song->channelCount > 0 ? song->channelCount : 0;
    // Indices past the held records all read the one shared unread record.
    const std::int32_t held = std::min(song->patternCount, song->patterns.held);
    if (held < song->patternCount && &song->patterns[held] != &unreadPattern) return "unheld pattern";
    if (unreadPattern.rowCount != 0 || unreadPattern.cells != nullptr) return "unread pattern written";
    for (std::int32_t p = 0; p < held; ++p) {
        const Pattern& pattern = song->patterns[p];
        if (pattern.rowCount < 0 || pattern.rowCount > 65535) return "row count";
        if (pattern.unheldRows < 0 || pattern.unheldRows > pattern.rowCount) return "unheld rows";
        // A grid of empty rows may be absent; the rows it holds must exist.
        const std::int64_t cells = pattern.cells != nullptr ? (pattern.rowCount - pattern.unheldRows) * channels : 0;
        if (pattern.cells != nullptr && cells == 0) return "grid without cells";
        unsigned sum = 0;
        for (std::int64_t c = 0; c < cells; c = (everyCell || c + 1 == cells) ? c + 1 : cells - 1) {
            const PatternCell& cell = pattern.cells[c];
            sum += cell.note + cell.volume;
            if (cell.instrument > 128) return "instrument above 128";
            if (cell.note == 97) return "key off not converted";
        }
        if (sum == 0xFFFFFFFFu) return "unreachable";
    }
    return "";
}

// "" when the song is sound, else the first defect found.
inline std::string SongDefect(const Song* song, bool everyCell = true) {
    if (song->songLength < 0 || song->songLength > 256) return "song length";
    if (song->initialGlobalVolume != 64) return "initial global volume";
    if (song->tickCallback == nullptr) return "tick callback";
    for (std::int32_t i = 0; i < song->songLength; ++i) {
        if (song->orders[i] >= song->patternCount) return "order names a missing pattern";
    }
    std::string defect = CheckPatterns(song, everyCell);
    if (!defect.empty()) return defect;
    if (song->instrumentCount > 0 && song->instruments == nullptr) return "no instrument array";
    // Indices past the held records all read the one shared unread record.
    const std::int32_t held = std::min<std::int32_t>(song->instrumentCount, song->instruments.held);
    for (std::int32_t i = 0; i < held; ++i) {
        defect = CheckInstrument(song->instruments[i]);
        if (!defect.empty()) return "instrument " + std::to_string(i) + ": " + defect;
    }
    if (held < song->instrumentCount && &song->instruments[held] != &unreadInstrument) return "unheld instrument";
    defect = CheckInstrument(unreadInstrument);
    if (!defect.empty()) return "unread instrument: " + defect;
    return "";
}

}  // namespace song_sanity

using song_sanity::SongDefect;
