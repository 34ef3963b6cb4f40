#pragma once

// The six lines printed once playback has started.
extern const char* const bannerLines[6];
void PrintBanner();
