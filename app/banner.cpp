/*
 * Writes each line of the fixed banner to standard output in order, then flushes so the banner
 * shows at once even when standard output is buffered.
 */
#include "app/banner.h"

#include <cstdio>

const char* const bannerLines[6] = {
    "=========================================================================\n",
    "                             Palvor and Noz\n",
    "                                presents\n",
    "                                GUNTAVEL\n",
    "=========================================================================\n",
    "Press esc to quit\n",
};

void PrintBanner() {
    for (const char* line : bannerLines) std::fputs(line, stdout);
    std::fflush(stdout);
}
