// The sung lines as a listener needs them to check the words: for each line
// the window of the rendered song it fills, where its singing starts and
// ends, its words and its notes, as a JSON list.
#pragma once

#include <string>

#include "tools/songbuilder/song_assembly.h"

std::string LinesJson(const BuiltSong& song);
