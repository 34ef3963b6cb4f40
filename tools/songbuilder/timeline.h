// Which letter the letter track reads on every tick. The letter track reads
// the audible position: the order and row recorded at the end of the ring
// block now being refilled, which was rendered one ring earlier. This
// replays the block renderer's timing with plain integers: ticks of 882
// frames run on across blocks of 884 frames, the tick callback runs at the
// start of the stretch in which its tick begins, each block records the row
// in force at its end, and during the first fill of the ring every query
// answers from block 0's entry.
#pragma once

#include <cstdint>
#include <vector>

struct TimelineSettings {
    int framesPerTick = 882;  // 125 BPM at 44100 Hz
    int blockLength = 884;
    int blockCount = 100;
    int speed = 6;
    int songRows = 672;  // rows before the song starts again at row 0
};

struct TickRead {
    std::int64_t tick;    // ticks since play start
    int row;              // row being sequenced, 0 .. songRows - 1
    int tickInRow;
    int audibleRow;       // row the position queries report
    int letterIndex;
};

std::vector<TickRead> SimulateLetterReads(const TimelineSettings& settings, std::int64_t tickCount);

// In the steady loop the first three ticks of row r read letter
// 2 (r - lag) and the last one letter 2 (r - lag + 1) + 1. Returns that lag
// in rows, or -1 when the reads of some steady-loop row do not follow the
// pattern.
int SteadyLagRows(const TimelineSettings& settings, const std::vector<TickRead>& reads);
