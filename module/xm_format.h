// What every XM file starts with: both the loader and the layout reader
// (which rewrites files) check it byte for byte, case included.
#pragma once

#include <cstddef>

inline constexpr char XmSignature[] = "Extended Module: ";
inline constexpr std::size_t XmSignatureLength = 17;
