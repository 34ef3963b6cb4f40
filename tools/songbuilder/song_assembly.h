// Puts the module and the letter text together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/songbuilder/composition.h"
#include "tools/songbuilder/timeline.h"
#include "tools/songbuilder/xm_model.h"

struct BuiltSong {
    Composition composition;
    XmModule module;
    std::vector<std::uint8_t> xmBytes;
    std::string letters;  // the 2302 letters, filtered form of the text
    std::string text;     // the text file
    TimelineSettings timeline;
    int lagRows = 0;
};

// False, with a reason, when the lyrics do not fit the tune or the timing
// of the letter reads is not what the placement assumes.
bool BuildSong(BuiltSong& song, std::string& error);
