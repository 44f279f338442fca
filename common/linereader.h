// Line reading shared by every FASTA and motif-list reader of the suite.
#pragma once
#include <cstdio>
#include <string>

namespace mokaru {

// Skips any run of white space (blank lines and leading blanks included), then
// takes the characters up to, not including, the next line feed. Inner and
// trailing blanks and a carriage return before the line feed are kept.
// Lines of any length are read whole. Returns false at end of file.
bool readline(std::FILE* f, std::string& line);

}  // namespace mokaru
