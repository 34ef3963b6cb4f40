/*
 * Builds the voice channel's melody from the per-tick reads. Each row tick is classed as a note, a
 * rest or nothing. A pattern row heard for the first time becomes a note, and a replayed row
 * reuses that note. Each sounding lasts until the next note or rest. MelodyPhrases then cuts the
 * notes into phrases at their phraseStart flags.
 */
#include "letters/melody.h"

#include <map>

#include "module/cell_codes.h"
#include "player/rows.h"

namespace {

enum class VoiceEvent { None, Note, Rest };

// Only a row's tick 0 carries its cell; later ticks, a missing pattern or an out-of-range row give
// None. A key-off in the note or the effect is a rest, and a glide to a note is not a new note.
VoiceEvent EventAt(const Song* song, const TickRead& read, std::int32_t channel) {
    if (read.tick != 0) return VoiceEvent::None;
    const Pattern* pattern = PatternAtOrder(song, read.order);
    if (pattern == nullptr || pattern->cells == nullptr || read.row < 0 || read.row >= pattern->rowCount) {
        return VoiceEvent::None;
    }
    const PatternCell& cell = pattern->cells[static_cast<std::int64_t>(read.row) * song->channelCount + channel];
    if (cell.note == KeyOffNote || cell.effect == KeyOffEffect) return VoiceEvent::Rest;
    const bool glide = cell.effect == TonePortamentoEffect || cell.effect == TonePortamentoSlideEffect;
    if (cell.note >= 1 && cell.note <= HighestNote && !glide) return VoiceEvent::Note;
    return VoiceEvent::None;
}

// An open sounding is marked by end 0. A sounding is closed only at a later tick or at the reads'
// end, so its end always lies after its first tick.
void CloseSounding(Melody& melody, std::size_t end) {
    if (!melody.soundings.empty() && melody.soundings.back().end == 0) melody.soundings.back().end = end;
}

}  // namespace

bool FindMelody(const Song* song, std::int32_t channel, const std::vector<TickRead>& reads, Melody& melody) {
    melody = Melody{};
    if (song == nullptr || channel < 0 || channel >= song->channelCount) return false;
    // For example, order 2, row 5 gives key 517, so reaching that row again finds the same note.
    std::map<std::int32_t, std::int32_t> noteAt;  // order * 256 + row -> note
    // Starts true so that the first note opens a phrase. A replayed note keeps the phraseStart
    // from its first pass.
    bool afterRest = true;
    for (std::size_t t = 0; t < reads.size(); ++t) {
        const VoiceEvent event = EventAt(song, reads[t], channel);
        if (event == VoiceEvent::None) continue;
        CloseSounding(melody, t);
        if (event == VoiceEvent::Rest) {
            afterRest = true;
            continue;
        }
        const std::int32_t key = reads[t].order * 256 + reads[t].row;
        auto found = noteAt.find(key);
        if (found == noteAt.end()) {
            found = noteAt.emplace(key, static_cast<std::int32_t>(melody.notes.size())).first;
            melody.notes.push_back({reads[t].order, reads[t].row, afterRest});
        }
        afterRest = false;
        melody.soundings.push_back({found->second, t, 0});
    }
    CloseSounding(melody, reads.size());
    return true;
}

std::vector<std::vector<std::int32_t>> MelodyPhrases(const Melody& melody) {
    std::vector<std::vector<std::int32_t>> phrases;
    for (std::size_t i = 0; i < melody.notes.size(); ++i) {
        // Notes are in first-pass order, so the phrases follow the first pass.
        if (melody.notes[i].phraseStart || phrases.empty()) phrases.emplace_back();
        phrases.back().push_back(static_cast<std::int32_t>(i));
    }
    return phrases;
}
