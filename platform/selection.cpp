// Which device and thread layer the output uses: the platform's, unless a
// test has installed a fake.
#include "platform/audio_output.h"
#include "platform/threads.h"

namespace {
const AudioOutput* selectedOutput = nullptr;
const ThreadOps* selectedThreads = nullptr;
}  // namespace

void SetAudioOutput(const AudioOutput* output) { selectedOutput = output; }
const AudioOutput& CurrentAudioOutput() { return selectedOutput ? *selectedOutput : PlatformAudioOutput(); }

void SetThreadOps(const ThreadOps* ops) { selectedThreads = ops; }
const ThreadOps& CurrentThreads() { return selectedThreads ? *selectedThreads : PlatformThreads(); }
