// The output device and the mixer thread.
#pragma once

#include "module/song.h"

bool SongPlay(Song* song);
bool SongStop(Song* song);

// One pass of the mixer thread: asks the device for its position and renders
// every block the play cursor has left. Exposed for tests driving a fake device.
void MixerThreadPoll();

// The render-busy flag, for SongFree's wait.
bool RenderBusy();
