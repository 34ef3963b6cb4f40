// Rendering speed as a multiple of real time: seconds of audio rendered per
// second of CPU time on one thread (the x_realtime counter). The song cases
// render blocks exactly as the mixer thread does; the synthetic case keeps
// all 64 voices sounding on loops of every kind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mixer/mix_frames.h"
#include "mixer/mix_voices.h"
#include "mixer/playback.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "mixer/voice.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "player/letter_track.h"

namespace {

constexpr std::int32_t BlocksPerIteration = 100;  // one ring: about 2 s of audio

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ReportRealtime(benchmark::State& state, std::int64_t framesPerIteration) {
    const double audioSeconds = static_cast<double>(framesPerIteration) / mixRate;
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Loads the bytes (kept alive by the caller), starts playback offline and
// renders ring after ring for as long as the benchmark runs.
void RenderSongBytes(benchmark::State& state, const std::uint8_t* bytes, std::int32_t size,
                     std::span<const std::uint8_t> text) {
    PrepareLetterText(text);
    MemoryStreamSetData(bytes, size);
    InstallMemoryStream();
    Song* song = SongLoad(nullptr, nullptr);
    if (song == nullptr) {
        state.SkipWithError("the song does not load");
        return;
    }
    if (!ResetPlayback(song) || !AllocateRing()) {
        state.SkipWithError("no memory for the ring");
        ReleasePlayback();
        SongFree(song);
        return;
    }
    PrefillRing();
    for (auto _ : state) {
        for (std::int32_t b = 0; b < BlocksPerIteration; ++b) {
            SetPlayBlockIndex(ring.fillIndex);
            RenderBlock();
        }
        benchmark::DoNotOptimize(ring.samples[0]);
    }
    ReportRealtime(state, static_cast<std::int64_t>(BlocksPerIteration) * outputSettings.blockLength);
    ReleasePlayback();
    SongFree(song);
}

void BM_RenderEmbeddedSong(benchmark::State& state) {
    // The stored song sings the stored text, as the program plays it.
    RenderSongBytes(state, embeddedSong, embeddedSongSize,
                    std::span(embeddedText, static_cast<std::size_t>(embeddedTextSize)));
}
BENCHMARK(BM_RenderEmbeddedSong)->Unit(benchmark::kMillisecond);

void RenderCorpusSong(benchmark::State& state, const char* name) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::string(GUNTAVEL_CORPUS_DIR) + "/" + name);
    if (bytes.empty()) {
        state.SkipWithError("corpus song missing");
        return;
    }
    // Other songs sing no text, as with --song on the command line.
    RenderSongBytes(state, bytes.data(), static_cast<std::int32_t>(bytes.size()), {});
}

void BM_RenderCrush(benchmark::State& state) { RenderCorpusSong(state, "drozerix_-_crush.xm"); }
BENCHMARK(BM_RenderCrush)->Unit(benchmark::kMillisecond);

void BM_RenderDreamCandy(benchmark::State& state) { RenderCorpusSong(state, "drozerix_-_dream_candy.xm"); }
BENCHMARK(BM_RenderDreamCandy)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Synthetic load: 32 channels on their 64 voices, each on a sample with no
// loop, a forward loop or a ping-pong loop, at steps from 0.3 to 2.7 frames,
// forward and backward. Every 882 frames (a tick at 125 BPM) the targets of
// half the voices change, so ramps run as in a busy song, and voices whose
// unlooped sample ended start again like new notes.

struct SyntheticSample {
    std::vector<std::int16_t> data;
    Sample sample{};
};

SyntheticSample MakeSyntheticSample(std::uint32_t length, std::uint8_t loopType, std::uint32_t seed) {
    SyntheticSample s;
    s.data.assign(length + 8, 0);
    std::uint32_t x = seed;
    for (std::uint32_t i = 0; i < length; ++i) {
        x = x * 1664525u + 1013904223u;
        s.data[i] = static_cast<std::int16_t>(x >> 17);
    }
    s.sample.length = length;
    s.sample.loopType = loopType;
    s.sample.loopStart = loopType == LoopNone ? 0 : length / 4;
    s.sample.loopLength = loopType == LoopNone ? length : length / 2;
    const std::uint32_t end = s.sample.loopStart + s.sample.loopLength;
    if (loopType == LoopForward) s.data[end] = s.data[s.sample.loopStart];
    if (loopType == LoopPingPong) s.data[end] = s.data[end - 1];
    return s;
}

void StartSyntheticNote(Voice& v, Sample* sample, std::int32_t slot) {
    v.sample = sample;
    v.positionInt = slot % 7;
    v.positionFrac = 0;
    v.direction = DirectionForward;
    v.stepInt = 0;
    v.stepFrac = 0;
    const std::uint64_t step = (std::uint64_t{3} << 31) / 5 + static_cast<std::uint64_t>(slot) * 0x9000000ull;
    v.stepInt = static_cast<std::int32_t>(step >> 32);
    v.stepFrac = static_cast<std::uint32_t>(step);
    v.leftVolume = v.rightVolume = 0;
    v.rampFrames = 0;
    v.leftTarget = 40 + slot;
    v.rightTarget = 100 - slot;
}

void BM_MixSynthetic64Voices(benchmark::State& state) {
    DeriveOutputSettings();
    std::vector<SyntheticSample> samples;
    const std::uint8_t types[] = {LoopNone, LoopForward, LoopPingPong};
    for (std::uint32_t k = 0; k < 12; ++k) {
        samples.push_back(MakeSyntheticSample(3000 + 1700 * k, types[k % 3], k + 1));
    }
    // The frames stay where they are from here on.
    for (SyntheticSample& s : samples) s.sample.data = s.data.data();
    std::memset(voiceTable, 0, sizeof voiceTable);
    for (std::int32_t slot = 0; slot < SoundingVoices; ++slot) {
        voiceTable[slot].index = slot;
        StartSyntheticNote(voiceTable[slot], &samples[slot % samples.size()].sample, slot);
    }
    const std::int32_t tickLength = 882;
    const std::int32_t ticksPerIteration = 100;
    std::vector<float> buffer(2 * tickLength);
    std::int32_t tick = 0;
    for (auto _ : state) {
        for (std::int32_t t = 0; t < ticksPerIteration; ++t, ++tick) {
            for (std::int32_t slot = 0; slot < SoundingVoices; ++slot) {
                Voice& v = voiceTable[slot];
                if (v.sample == nullptr) StartSyntheticNote(v, &samples[slot % samples.size()].sample, slot);
                if ((slot + tick) % 2 == 0) v.leftTarget = (v.leftTarget * 7 + 13) % 200;
            }
            std::memset(buffer.data(), 0, buffer.size() * sizeof(float));
            MixVoices(buffer.data(), tickLength);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    ReportRealtime(state, static_cast<std::int64_t>(ticksPerIteration) * tickLength);
    std::memset(voiceTable, 0, sizeof voiceTable);
}
BENCHMARK(BM_MixSynthetic64Voices)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The frame loops alone: 8 voices' worth of steady and of ramped stretches of
// 882 frames (one tick at 125 BPM) over a long sample, for each loop this
// machine can run. Real time here counts voice frames, not output frames.

void MixFramesWithKernel(benchmark::State& state, FrameKernel kernel, bool ramp) {
    if (!FrameKernelAvailable(kernel)) {
        state.SkipWithError("this frame loop is not available here");
        return;
    }
    std::vector<std::int16_t> data(70000 + 8);
    std::uint32_t x = 1;
    for (auto& d : data) {
        x = x * 1664525u + 1013904223u;
        d = static_cast<std::int16_t>(x >> 16);
    }
    const std::int32_t frames = 882;
    const std::int32_t voices = 8;
    std::vector<float> buffer(2 * frames);
    for (auto _ : state) {
        std::memset(buffer.data(), 0, buffer.size() * sizeof(float));
        for (std::int32_t v = 0; v < voices; ++v) {
            Cursor c{data.data(), static_cast<std::int64_t>(data.size()), static_cast<std::uint64_t>(v * 1000) << 32,
                     0xB5555555ull + static_cast<std::uint64_t>(v) * 0x1234567ull};
            StretchGains g{0.5f + 0.01f * static_cast<float>(v), 0.25f, ramp ? 1e-4f : 0.0f, ramp ? -1e-4f : 0.0f, ramp};
            MixFramesWith(kernel, c, buffer.data(), frames, g, false);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportRealtime(state, static_cast<std::int64_t>(voices) * frames);
}

void BM_FramesSteadyReference(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Reference, false); }
void BM_FramesSteadySse2(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Sse2, false); }
void BM_FramesSteadyAvx2(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Avx2, false); }
void BM_FramesSteadyAvx512(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Avx512, false); }
void BM_FramesRampReference(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Reference, true); }
void BM_FramesRampSse2(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Sse2, true); }
void BM_FramesRampAvx2(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Avx2, true); }
void BM_FramesRampAvx512(benchmark::State& state) { MixFramesWithKernel(state, FrameKernel::Avx512, true); }
BENCHMARK(BM_FramesSteadyReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesSteadySse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesSteadyAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesSteadyAvx512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesRampReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesRampSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesRampAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramesRampAvx512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
