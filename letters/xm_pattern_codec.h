// The packed cells of an XM pattern, unpacked into plain cells and packed
// again. Cells keep the file's bytes (a key-off is the note byte 97, an
// instrument byte above 128 stays as stored), so unpacking and packing an
// unchanged pattern gives cells that any reader takes as the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "letters/xm_bytes.h"
#include "module/song.h"

// Unpacks exactly `cellCount` cells from `packed`. False when the data ends
// before the last cell is complete. Bytes left over after the last cell are
// not cells and are ignored.
bool UnpackXmCells(XmBytes packed, std::size_t cellCount, std::vector<PatternCell>& cells);

// Appends the packed form of `cells` to `out`: a cell with all five fields
// set in its plain 5 bytes, any other cell as a mask byte and the fields it
// names (an empty cell is the single byte 0x80).
void PackXmCells(const std::vector<PatternCell>& cells, std::vector<std::uint8_t>& out);
