// Prints every value the player takes from the math library, for every input
// the player can give it, so that two builds (glibc on x86-64, MinGW on
// 32-bit Windows) can be compared line by line: the raw double of sin/pow as
// hex, and the integer the player derives from it. The expressions repeat
// the player's own (same constants, same single/double steps).
//
// On Windows the table is printed twice, once from the main thread and once
// from a thread made with CreateThread, as the mixer thread is: a new thread
// starts with the system's x87 control word, not the one the C runtime set up
// for the main thread, and the runtime's sin/pow run on the x87 unit.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::int32_t Truncate(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Line(FILE* out, const char* what, std::int32_t input, double raw, std::int32_t derived) {
    std::fprintf(out, "%s %" PRId32 " %016" PRIx64 " %" PRId32 "\n", what, input, Bits(raw), derived);
}

void PrintTable(FILE* out) {
    // Vibrato/tremolo sine: phases of a signed byte.
    for (std::int32_t phase = -128; phase <= 127; ++phase) {
        const double s = std::sin(2.0 * static_cast<double>(phase) * 0.049087375);
        Line(out, "vibrato-sin", phase, s, Truncate(std::fabs(s) * 256.0));
    }
    // Auto-vibrato sine: positions 0..255, angle formed in single precision.
    for (std::int32_t position = 0; position <= 255; ++position) {
        const float angle = static_cast<float>(position) * 0.02454368770122528f;
        const double s = std::sin(static_cast<double>(angle));
        Line(out, "autovibrato-sin", position, s, Truncate(s * 64.0));
    }
    // Amiga semitones: 2^(k * 1/12 single) * 13.375.
    const double twelfth = static_cast<double>(0.0833333358f);
    for (std::int32_t k = -256; k <= 512; ++k) {
        const double p = std::pow(2.0, static_cast<double>(k) * twelfth);
        Line(out, "amiga-pow", k, p, Truncate(p * 13.375));
    }
    // Linear frequencies: 8363 * 2^(units * 1/768 single), every period
    // distance a song can reach before the frequency leaves the int range.
    const double octave = static_cast<double>(0.0013020834f);
    for (std::int32_t units = -40000; units <= 20000; ++units) {
        const double p = std::pow(2.0, static_cast<double>(units) * octave);
        Line(out, "linear-pow", units, p, Truncate(8363.0 * p));
    }
}

#ifdef _WIN32
DWORD WINAPI ThreadTable(LPVOID parameter) {
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    std::fprintf(stderr, "x87 control word: new thread %04x\n", control);
    PrintTable(static_cast<FILE*>(parameter));
    return 0;
}
#endif

}  // namespace

// libm_probe MAIN.txt [THREAD.txt]
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
#ifdef _WIN32
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    std::fprintf(stderr, "x87 control word: main thread %04x\n", control);
#endif
    PrintTable(out);
    std::fclose(out);
#ifdef _WIN32
    if (argc > 2) {
        FILE* threadOut = std::fopen(argv[2], "w");
        if (threadOut == nullptr) return 1;
        HANDLE thread = CreateThread(nullptr, 0, ThreadTable, threadOut, 0, nullptr);
        SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        std::fclose(threadOut);
    }
#endif
    return 0;
}
