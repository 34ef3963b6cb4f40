// What happens when a voice reaches its boundary: a forward loop jumps back,
// a ping-pong loop turns round, anything else ends the voice.
#pragma once

#include <cstdint>

#include "mixer/voice.h"

// Loop start and length as the signed frame numbers the comparisons use;
// false when the loop has no length or does not fit in the signed range.
bool LoopBounds(const Sample& sample, std::int64_t* start, std::int64_t* length);

// Handles the boundary the voice has reached. False when the voice fell
// silent (its sample has no loop); it is then released.
bool CrossBoundary(Voice& voice);

// Ends a voice: no sample, position 0.
void ReleaseVoice(Voice& voice);
