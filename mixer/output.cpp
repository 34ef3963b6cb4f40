// Placeholder until the output device lands: nothing ever plays.
#include "mixer/output.h"

bool SongPlay(Song* song) { return song != nullptr && false; }
bool SongStop(Song* song) { return song != nullptr; }
void MixerThreadPoll() {}
bool RenderBusy() { return false; }
