/*
 * Checks a built song and prints what it finds. The vowel samples are measured against their
 * formant targets and against the harmonics their design predicts. The voiced samples are rendered
 * through the engine to measure their pitch, and every looped sample's seam is checked. Letter
 * timing is compared between the simulation and a recorded engine render, and the output levels
 * are reported. PrintReport runs each check in turn and combines their results. The checks share
 * global state: the letter text set by PrepareLetterText, the memory stream that LoadBytes
 * installs, and engineTicks, which RecordingTick fills during ReportEngine.
 */
#include "tools/songbuilder/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "mixer/offline_render.h"
#include "module/memory_stream.h"
#include "module/xm_reader.h"
#include "player/channel.h"
#include "player/letter_track.h"
#include "player/tick_driver.h"
#include "tools/songbuilder/exact_math.h"
#include "tools/songbuilder/lyrics.h"
#include "tools/songbuilder/phonemes.h"
#include "tools/songbuilder/tuning.h"

namespace {

// Reads only frames16, so it assumes a 16-bit sample; values are scaled into [-1, 1).
std::vector<double> LoopPeriod(const XmSample& s) {
    std::vector<double> out;
    for (std::uint32_t n = 0; n < s.loopLength; ++n) out.push_back(s.frames16[s.loopStart + n] / 32768.0);
    return out;
}

// The magnitude of a cascade of resonators at `frequency` Hz.
double CascadeGain(const std::vector<Formant>& formants, double frequency) {
    double gain = 1.0;
    // w is the frequency in radians per frame at DesignRate. Each stage is b0 / (1 - a1 z^-1 - a2
    // z^-2) evaluated at z = e^{jw}, and cascaded stages multiply their magnitudes.
    const double w = 2.0 * Pi * frequency / DesignRate;
    for (const Formant& f : formants) {
        const Resonator r(f.frequency, f.bandwidth, DesignRate);
        const double re = 1.0 - r.a1 * std::cos(w) - r.a2 * std::cos(2.0 * w);
        const double im = r.a1 * std::sin(w) + r.a2 * std::sin(2.0 * w);
        gain *= std::fabs(r.b0) / std::sqrt(re * re + im * im);
    }
    return gain;
}

// The peaks of the cascade's own response below 4 kHz: where the vowel's
// formants really lie once neighbouring resonances have pulled on each
// other. (A fit to the sample itself cannot tell: at the sung pitch the
// spectrum exists only every 440 Hz, too sparse for linear prediction.)
std::vector<double> CascadePeaks(const std::vector<Formant>& formants) {
    std::vector<double> gains, peaks;
    const double step = 5.0;
    // The grid holds 780 points from 100 to 3995 Hz. Index i maps back to 100 + 5i Hz. A flat top
    // is reported once, at its first point, and a rise that runs to either end of the grid is
    // never a peak.
    for (double f = 100.0; f < 4000.0; f += step) gains.push_back(CascadeGain(formants, f));
    for (std::size_t i = 1; i + 1 < gains.size(); ++i)
        if (gains[i] > gains[i - 1] && gains[i] >= gains[i + 1]) peaks.push_back(100.0 + step * i);
    return peaks;
}

// The magnitude of the voice's `harmonic` in a loop of whole voice periods.
double HarmonicMagnitude(const std::vector<double>& loop, std::size_t harmonic) {
    double re = 0.0, im = 0.0;
    const std::size_t n = loop.size();
    // Bin `cycles` of an n-frame loop is harmonic h when the loop holds n/96 whole periods. For
    // example, a 4-period loop of 384 frames puts harmonic 3 at bin 12. A loop shorter than one
    // period gives cycles 0, which measures DC instead.
    const std::size_t cycles = harmonic * (n / PhonemePeriod);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t phase = (cycles * i) % n;  // exact, so long loops lose no precision
        re += loop[i] * std::cos(2.0 * Pi * phase / n);
        im -= loop[i] * std::sin(2.0 * Pi * phase / n);
    }
    return std::sqrt(re * re + im * im);
}

// How far the loop's harmonics below 5 kHz stray from the design (the
// glottal pulse's harmonics through the cascade), in dB, over the harmonics
// within 30 dB of the strongest; the overall level is left out. The breath
// noise and the pulse-to-pulse variation move them by a fraction of a dB.
double LoopDeviationDb(const std::vector<double>& loop, const std::vector<Formant>& formants) {
    const std::vector<double> source = VowelSource();
    std::vector<double> design, measured;
    // With harmonics 220 Hz apart, this takes h = 1..22 (22 x 220 = 4840 Hz, while 23 x 220 = 5060
    // Hz).
    for (std::size_t h = 1; h * DesignPitch < 5000.0; ++h) {
        design.push_back(HarmonicMagnitude(source, h) * CascadeGain(formants, h * DesignPitch));
        measured.push_back(HarmonicMagnitude(loop, h));
    }
    const std::size_t strongest = static_cast<std::size_t>(std::max_element(design.begin(), design.end()) - design.begin());
    // Scaling to the strongest design harmonic makes its own deviation 0 dB, which cancels the
    // overall level.
    const double scale = measured[strongest] / design[strongest];
    double worst = 0.0;
    for (std::size_t i = 0; i < design.size(); ++i) {
        // 0.0316 is about -30 dB (10^-1.5), so harmonics weaker than that are not judged.
        if (design[i] < design[strongest] * 0.0316) continue;
        worst = std::max(worst, std::fabs(20.0 * std::log10(measured[i] / (design[i] * scale))));
    }
    return worst;
}

bool ReportFormants(const XmModule& m) {
    std::printf("Vowel formants (peaks of the resonators' own response; loop harmonics against the design):\n");
    bool ok = true;
    for (const VowelTarget& t : VowelTargets()) {
        const std::vector<Formant> formants = VowelFormants(t);
        const std::vector<double> peaks = CascadePeaks(formants);
        // A missing peak counts as 0 Hz, which shows as -100% and fails the check.
        const double f1 = peaks.size() > 0 ? peaks[0] : 0.0;
        const double f2 = peaks.size() > 1 ? peaks[1] : 0.0;
        // Signed percent error. For example, a peak at 770 Hz against a target of 700 Hz gives
        // +10.0%.
        const double e1 = 100.0 * (f1 - t.f1) / t.f1, e2 = 100.0 * (f2 - t.f2) / t.f2;
        const double deviation =
            LoopDeviationDb(LoopPeriod(m.instruments[static_cast<std::size_t>(t.instrumentIndex)].sample), formants);
        // A vowel passes only if both F1 and F2 lie within 12% of their targets and no judged
        // harmonic strays more than 1.5 dB.
        const bool good = std::fabs(e1) <= 12.0 && std::fabs(e2) <= 12.0 && deviation <= 1.5;
        ok = ok && good;
        std::printf("  %-3s F1 %6.0f (target %4.0f, %+5.1f%%)  F2 %6.0f (target %4.0f, %+5.1f%%)  loop %.2f dB  %s\n",
                    t.label, f1, t.f1, e1, f2, t.f2, e2, deviation, good ? "ok" : "OFF");
    }
    return ok;
}

// How strongly the loop repeats at the voice period: near 1 for voiced
// sounds, low for noise.
double Periodicity(const XmSample& s) {
    // This is the correlation at a lag of one voice period, normalised by the energy. The lag
    // wraps inside the loop, so a loop of whole identical periods scores 1. A silent or empty loop
    // scores 0 and is therefore treated as noise.
    double same = 0.0, energy = 0.0;
    const std::uint32_t span = s.loopLength;
    for (std::uint32_t i = 0; i < span; ++i) {
        const double x = s.frames16[s.loopStart + i];
        const double y = s.frames16[s.loopStart + (i + PhonemePeriod) % span];
        same += x * y;
        energy += x * x;
    }
    return energy > 0.0 ? same / energy : 0.0;
}

// Points the memory stream at the bytes and installs it, so that SongLoad reads the module from
// memory.
Song* LoadBytes(const std::vector<std::uint8_t>& bytes) {
    MemoryStreamSetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    InstallMemoryStream();
    return SongLoad(nullptr, nullptr);
}

// The song's instruments with one pattern that holds a single note.
std::vector<std::uint8_t> SingleNoteModule(const XmModule& song, int instrument, int note) {
    // Pattern cells hold 1-based notes and instruments, with 0 meaning empty. A 0-based note 45
    // (A-3) is therefore written as 46.
    XmModule m = song;
    m.orders = {0};
    m.channels = 2;
    m.patterns.assign(1, XmPattern(64, 2));
    m.patterns[0].At(0, 0).note = static_cast<std::uint8_t>(note + 1);
    m.patterns[0].At(0, 0).instrument = static_cast<std::uint8_t>(instrument + 1);
    return SerialiseXm(m);
}

// Fundamental of a rendered note: the peak of the Hann-windowed spectrum
// near the expected pitch, searched on a 0.02 Hz grid.
double RenderedPitch(const std::vector<std::int16_t>& pcm, double expected) {
    // The measurement skips the first 8820 frames (0.2 s) of onset and then analyses 32768 frames.
    // Only the first value of each interleaved pair is read, so pcm needs at least 2 x 41588
    // values; one second of render gives 88200.
    const std::size_t start = 8820, count = 32768;
    double best = expected, bestPower = -1.0;
    // The search spans ±3% (about ±51 cents). At 220 Hz that is 213.4 to 226.6 Hz, or roughly 660
    // trial frequencies.
    for (double f = expected * 0.97; f < expected * 1.03; f += 0.02) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * Pi * i / count);
            const double x = pcm[2 * (start + i)] * w;
            re += x * std::cos(2.0 * Pi * f * i / 44100.0);
            im += x * std::sin(2.0 * Pi * f * i / 44100.0);
        }
        if (re * re + im * im > bestPower) { bestPower = re * re + im * im; best = f; }
    }
    return best;
}

bool ReportPitch(const XmModule& m) {
    std::printf("Voice pitch through the engine (cents off at E-3 / A-3 / D-4):\n");
    // ReportPitch leaves the letter text empty, so PrintReport sets it again before any later
    // render that needs it.
    PrepareLetterText({});  // no letters: the notes keep their instrument
    bool ok = true;
    const int notes[3] = {40, 45, 50};
    // Indices 0..22 are the phonemes and index 23 is the melody instrument; instrument 25, the
    // unlooped "kcqx", is not tested.
    for (int i = 0; i < 24; ++i) {
        const XmSample& s = m.instruments[static_cast<std::size_t>(i)].sample;
        const char* label = i == 20 ? "ae" : i == 21 ? "oe" : i == 22 ? "aa" : m.instruments[static_cast<std::size_t>(i)].name.c_str();
        const double periodicity = Periodicity(s);
        // Noise has no pitch to measure, so only its loop length is printed in voice periods.
        if (periodicity < 0.5) {
            std::printf("  %-8s noise (periodicity %.2f); its loop spans %u voice periods\n", label, periodicity,
                        s.loopLength / PhonemePeriod);
            continue;
        }
        std::printf("  %-8s", label);
        for (int note : notes) {
            Song* song = LoadBytes(SingleNoteModule(m, i, note));
            std::vector<std::int16_t> pcm;
            RenderOffline(song, 44100, pcm);
            SongFree(song);
            // Cents are 1200 x log2 of the ratio; for example, 221 Hz against 220 Hz is +7.9
            // cents.
            const double cents = 1200.0 * std::log2(RenderedPitch(pcm, NoteFrequency(note)) / NoteFrequency(note));
            // The melody instrument's auto-vibrato (up to 25 cents) moves its
            // spectral peak; it is shown but not judged.
            if (i < PhonemeCount) ok = ok && std::fabs(cents) <= 10.0;
            std::printf(" %+6.2f", cents);
        }
        std::printf(i < PhonemeCount ? "\n" : "  (auto-vibrato)\n");
    }
    return ok;
}

bool ReportSeams(const XmModule& m) {
    std::printf("Loop seams (jump at the loop end / largest step inside the loop):\n");
    bool ok = true;
    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
        const XmSample& s = m.instruments[i].sample;
        if (s.loop == XmLoop::None) continue;
        // 8-bit frames are scaled by 256 to the 16-bit range, so both kinds of sample compare on
        // one scale.
        auto frame = [&](std::uint32_t n) { return s.sixteenBit ? s.frames16[n] : s.frames8[n] * 256; };
        int largest = 0;
        // This finds the largest step between neighbouring frames inside the loop. The jump from
        // the last frame back to the first passes if it is no larger than that step.
        for (std::uint32_t n = s.loopStart; n + 1 < s.loopStart + s.loopLength; ++n)
            largest = std::max(largest, std::abs(frame(n + 1) - frame(n)));
        const int seam = std::abs(frame(s.loopStart) - frame(s.loopStart + s.loopLength - 1));
        const bool good = seam <= largest;
        ok = ok && good;
        std::printf("  %2zu %-10s %6d / %6d %s\n", i + 1, s.name.c_str(), seam, largest, good ? "" : "SEAM");
    }
    return ok;
}

bool ReportSimulation(const BuiltSong& song) {
    const TimelineSettings& t = song.timeline;
    // One pass through the song's rows takes SongRows x speed ticks. Five passes are simulated and
    // each one is checked on its own window of ticks.
    const std::int64_t loopTicks = static_cast<std::int64_t>(SongRows) * t.speed;
    const std::vector<TickRead> reads = SimulateLetterReads(t, loopTicks * 5);
    std::printf("Letter timing (simulation): the letters of row r are read %d rows later\n", song.lagRows);
    bool ok = true;
    for (int pass = 0; pass < 5; ++pass) {
        const NoteCheck c = CheckNotesAgainstReads(song.composition.sung, song.letters, reads, loopTicks * pass,
                                                   loopTicks * (pass + 1));
        std::printf("  pass %d: %d of %d sung notes carry their syllable\n", pass + 1, c.correct, c.notes);
        for (const std::string& f : c.failures) std::printf("    wrong: %s\n", f.c_str());
        ok = ok && c.correct == c.notes;
    }
    return ok;
}

// What the engine does, tick by tick, recorded from inside the renderer.
struct EngineTick {
    int letterIndex;
    int instrument;
};
std::vector<EngineTick> engineTicks;

// Installed as the song's tick callback, it wraps SongTick so that every tick the renderer makes
// is logged in engineTicks.
void RecordingTick(Song* song) {
    const int index = LetterIndex(song);
    SongTick(song);
    engineTicks.push_back({index, channelTable[VoiceChannel].instrument});
}

// RMS and peak are taken over every value, across both channels. Clipping counts values that sit
// at either int16 extreme.
void ReportLevels(const std::vector<std::int16_t>& pcm, double seconds) {
    double sum = 0.0;
    int peak = 0;
    std::int64_t clipped = 0;
    for (std::int16_t v : pcm) {
        sum += static_cast<double>(v) * v;
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        if (v == 32767 || v == -32768) ++clipped;
    }
    const double rms = std::sqrt(sum / static_cast<double>(pcm.size())) / 32768.0;
    std::printf("Render of %.0f s: RMS %.1f dBFS, peak %.1f dBFS, %lld clipped values\n", seconds,
                20.0 * std::log10(rms), 20.0 * std::log10(peak / 32768.0), static_cast<long long>(clipped));
}

bool ReportEngine(const BuiltSong& song) {
    Song* loaded = LoadBytes(song.xmBytes);
    if (loaded == nullptr) {
        std::printf("Engine: the song does not load\n");
        return false;
    }
    // The engine reads its letters from this text, so it must be prepared before the render.
    PrepareLetterText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(song.text.data()), song.text.size()));
    loaded->tickCallback = RecordingTick;
    engineTicks.clear();
    const std::int64_t loopTicks = static_cast<std::int64_t>(SongRows) * song.timeline.speed;
    // Renders three passes: ticks x framesPerTick frames.
    const std::int64_t frames = loopTicks * 3 * song.timeline.framesPerTick;
    std::vector<std::int16_t> pcm;
    RenderOffline(loaded, frames, pcm);
    SongFree(loaded);
    // The simulation runs for exactly as many ticks as the engine made, so the two can be compared
    // tick by tick.
    const std::vector<TickRead> reads = SimulateLetterReads(song.timeline, static_cast<std::int64_t>(engineTicks.size()));
    int lowest = 1 << 30, highest = -1, mismatches = 0;
    std::vector<HeardTick> heard;
    for (std::size_t k = 0; k < engineTicks.size(); ++k) {
        lowest = std::min(lowest, engineTicks[k].letterIndex);
        highest = std::max(highest, engineTicks[k].letterIndex);
        if (engineTicks[k].letterIndex != reads[k].letterIndex) ++mismatches;
        const int instrument = engineTicks[k].instrument;
        // Instruments from PhonemeCount upward are not phonemes and are recorded as -1.
        heard.push_back({reads[k].row, instrument < PhonemeCount ? instrument : -1});
    }
    std::printf("Engine: %zu ticks, letter index %d..%d, %d ticks differ from the simulation\n", engineTicks.size(),
                lowest, highest, mismatches);
    // The letter index must stay within 0..2 x SongRows - 1, and every tick must match the
    // simulation.
    bool ok = mismatches == 0 && lowest >= 0 && highest <= 2 * SongRows - 1;
    for (int pass = 0; pass < 3; ++pass) {
        // The heard ticks are cut into one slice per pass, and the last slice is shortened if the
        // render ended early.
        const std::vector<HeardTick> part(heard.begin() + pass * loopTicks,
                                          heard.begin() + std::min<std::int64_t>((pass + 1) * loopTicks, heard.size()));
        const NoteCheck c = CheckHeardPhonemes(song.composition.sung, part);
        std::printf("  pass %d through the engine: %d of %d sung notes carry their syllable\n", pass + 1, c.correct,
                    c.notes);
        for (const std::string& f : c.failures) std::printf("    wrong: %s\n", f.c_str());
        ok = ok && c.correct == c.notes;
    }
    ReportLevels(pcm, static_cast<double>(frames) / 44100.0);
    return ok;
}

// Level of each part alone over the first minute: the other channels'
// cells are cleared and the song rendered with its text.
void ReportPartLevels(const BuiltSong& song) {
    struct Part { const char* name; std::vector<int> channels; };
    // Channel numbers of the pattern grouped into parts; cells of every other channel are cleared
    // before rendering.
    const Part parts[] = {{"voice", {0}}, {"bass", {1}}, {"drums", {2, 3, 4}}, {"lead", {5}}, {"pad", {6, 7, 8}},
                          {"arpeggio", {9}}};
    std::printf("Parts alone, first 60 s (RMS / peak dBFS):");
    for (const Part& part : parts) {
        XmModule m = song.module;
        for (XmPattern& p : m.patterns)
            for (int row = 0; row < p.rows; ++row)
                for (int c = 0; c < p.channels; ++c)
                    if (std::find(part.channels.begin(), part.channels.end(), c) == part.channels.end()) p.At(row, c) = XmCell{};
        Song* loaded = LoadBytes(SerialiseXm(m));
        std::vector<std::int16_t> pcm;
        // This relies on the letter text that PrintReport set beforehand.
        RenderOffline(loaded, 60 * 44100, pcm);
        SongFree(loaded);
        double sum = 0.0;
        // Starting the peak at 1 keeps a silent part's peak finite, at about -90.3 dBFS instead of
        // log10(0).
        int peak = 1;
        for (std::int16_t v : pcm) {
            sum += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        std::printf("  %s %.1f / %.1f", part.name, 20.0 * std::log10(std::sqrt(sum / pcm.size()) / 32768.0),
                    20.0 * std::log10(peak / 32768.0));
    }
    std::printf("\n");
}

}  // namespace

bool PrintReport(const BuiltSong& song) {
    std::printf("Module: %zu bytes, %zu instruments; text: %zu bytes, %zu letters\n", song.xmBytes.size(),
                song.module.instruments.size(), song.text.size(), song.letters.size());
    // Each check is called before the `&& ok`, so every check still runs after an earlier one
    // fails.
    bool ok = ReportFormants(song.module);
    ok = ReportPitch(song.module) && ok;
    ok = ReportSeams(song.module) && ok;
    ok = ReportSimulation(song) && ok;
    // Restores the letter text that ReportPitch emptied, before the part renders and the engine
    // check.
    PrepareLetterText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(song.text.data()), song.text.size()));
    ReportPartLevels(song);
    ok = ReportEngine(song) && ok;
    std::printf(ok ? "All checks pass.\n" : "Some checks FAIL.\n");
    return ok;
}
