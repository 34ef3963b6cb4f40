// What happens when a voice reaches its boundary: a forward loop jumps back,
// a ping-pong loop turns round, anything else ends the voice.
#pragma once

#include "mixer/voice.h"

// Handles the boundary the voice has reached. False when the voice fell
// silent (its sample has no loop); it is then released.
bool CrossBoundary(Voice& voice);

// Ends a voice: no sample, position 0.
void ReleaseVoice(Voice& voice);
