#include "player/channel.h"

#include "module/song.h"

Channel channelTable[ChannelSlots];

// The table has room for 32 channels; a song with more keeps its extra
// columns in the pattern cells, but only the first 32 are played. A negative
// count (a damaged header) plays nothing.
int ActiveChannelCount(const Song* song) {
    const int count = song->channelCount;
    if (count < 0) return 0;
    return count < ChannelSlots ? count : ChannelSlots;
}
