#include "tools/songbuilder/timeline.h"

std::vector<TickRead> SimulateLetterReads(const TimelineSettings& s, std::int64_t tickCount) {
    std::vector<TickRead> reads;
    reads.reserve(static_cast<std::size_t>(tickCount));
    std::vector<int> blockRow(static_cast<std::size_t>(s.blockCount), 0);
    std::int64_t ticks = 0;
    int framesLeftInTick = 0;
    int row = 0;  // the row of the latest row tick
    for (std::int64_t block = 0; ticks < tickCount; ++block) {
        const int fill = static_cast<int>(block % s.blockCount);
        const int entry = block < s.blockCount ? 0 : fill;  // prefill: play block index stays 0
        int done = 0;
        while (done < s.blockLength) {
            if (framesLeftInTick == 0) {
                const int tickInRow = static_cast<int>(ticks % s.speed);
                row = static_cast<int>((ticks / s.speed) % s.songRows);
                const int audible = blockRow[static_cast<std::size_t>(entry)];
                const int half = 2 * tickInRow >= s.speed ? 1 : 0;
                reads.push_back({ticks, row, tickInRow, audible, 2 * audible + half});
                ++ticks;
                framesLeftInTick = s.framesPerTick;
            }
            const int stretch = framesLeftInTick < s.blockLength - done ? framesLeftInTick : s.blockLength - done;
            done += stretch;
            framesLeftInTick -= stretch;
        }
        blockRow[static_cast<std::size_t>(fill)] = row;
    }
    reads.resize(static_cast<std::size_t>(tickCount));
    return reads;
}

namespace {
int Wrap(int row, int rows) { return ((row % rows) + rows) % rows; }
}  // namespace

int SteadyLagRows(const TimelineSettings& s, const std::vector<TickRead>& reads) {
    const std::int64_t firstSteady = static_cast<std::int64_t>(s.songRows) * s.speed;  // second pass on
    int lag = -1;
    for (const TickRead& r : reads) {
        if (r.tick < firstSteady || r.tickInRow != 0) continue;
        lag = Wrap(r.row - r.letterIndex / 2, s.songRows);
        break;
    }
    if (lag < 0) return -1;
    for (const TickRead& r : reads) {
        if (r.tick < firstSteady) continue;
        const int early = 2 * Wrap(r.row - lag, s.songRows);
        const int late = 2 * Wrap(r.row - lag + 1, s.songRows) + 1;
        bool ok = false;
        if (r.tickInRow < 3) ok = r.letterIndex == early;
        else if (r.tickInRow == 3) ok = r.letterIndex == early + 1;
        else if (r.tickInRow == s.speed - 1) ok = r.letterIndex == late;
        else ok = r.letterIndex == early + 1 || r.letterIndex == late;
        if (!ok) return -1;
    }
    return lag;
}
