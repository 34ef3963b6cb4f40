// Writing a letter text: the format the letter track reads, laid out for a
// reader. Every row of the song owns two letters; a line holds eight rows
// in four groups of two rows ("t--a --j- n--i v--o"), and an empty line
// follows every eight lines (64 rows). '-' reads nothing. Trailing rows
// that read nothing are left out (past the text nothing is read either).
#pragma once

#include <string>

std::string FormatLetterText(const std::string& letters);
