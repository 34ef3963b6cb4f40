#include "tools/songbuilder/song_assembly.h"

#include "tools/songbuilder/band.h"
#include "tools/songbuilder/lyrics.h"
#include "tools/songbuilder/phonemes.h"

namespace {

XmModule AssembleModule(const Composition& composition) {
    XmModule m;
    m.name = "guntavel";
    m.channels = ChannelCount;
    m.defaultSpeed = 6;
    m.defaultBpm = 125;
    m.linearFrequencies = true;
    m.restartPosition = 0;
    m.patterns = composition.patterns;
    for (std::size_t i = 0; i < m.patterns.size(); ++i) m.orders.push_back(static_cast<std::uint8_t>(i));
    m.instruments = BuildPhonemeInstruments();
    m.instruments.push_back(BuildMelodyInstrument());
    m.instruments.push_back(BuildUnloopedKcqx());
    m.instruments.push_back(BuildBass());
    m.instruments.push_back(BuildKick());
    m.instruments.push_back(BuildSnare());
    m.instruments.push_back(BuildHat());
    m.instruments.push_back(BuildLead());
    m.instruments.push_back(BuildPad());
    return m;
}

std::vector<SungNote> WholeTimeline(const Composition& c) {
    std::vector<SungNote> notes = c.sung;
    notes.insert(notes.end(), c.unsung.begin(), c.unsung.end());
    return notes;
}

}  // namespace

bool BuildSong(BuiltSong& song, std::string& error) {
    song.composition = Compose();
    song.module = AssembleModule(song.composition);
    song.xmBytes = SerialiseXm(song.module);
    const std::int64_t ticks = static_cast<std::int64_t>(SongRows) * song.timeline.speed * 4;
    const std::vector<TickRead> reads = SimulateLetterReads(song.timeline, ticks);
    song.lagRows = SteadyLagRows(song.timeline, reads);
    if (song.lagRows < 0) {
        error = "the letter reads do not follow the two-slot pattern";
        return false;
    }
    const LetterPlan plan = PlanLetters(WholeTimeline(song.composition), SongRows + song.composition.unsungRows);
    if (!plan.error.empty()) {
        error = plan.error;
        return false;
    }
    song.letters = LettersFromPlan(plan, song.lagRows);
    song.text = FormatLetterText(song.letters);
    return true;
}
