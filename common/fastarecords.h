// The loading pass shared by the FASTA readers of the suite.
#pragma once
#include <string>
#include <vector>

#include "inputfile.h"

namespace mokaru {

// The most sequences one analysis takes (the motif finder's limit).
constexpr int maxsequences = 5000;

// Reads the records of an open FASTA file with the line rule of readline:
// each header line gives a name of at most `namelength` characters (">"
// included), the lines up to the next header are joined into its text.
// Returns the number of header lines the file holds; names and texts keep
// the first `count` records only (the caller compares the two numbers).
long long readrecords(inputfile& f, int count, std::size_t namelength,
                      std::vector<std::string>& names, std::vector<std::string>& texts);

// The first word of a header line whose ">" stands at `at`: what follows it
// up to the first blank (space, tab, line end, vertical tab, form feed).
std::string headerword(const std::string& line, std::size_t at);

// The message and status of an input that no longer holds what its first
// pass counted: it was changed or replaced while it was read.
int inputchanged(const std::string& filename, std::FILE* err);

// The message and status of an input whose reading failed part way (a
// damaged or cut gzip stream, a read error).
int inputdamaged(const std::string& filename, const inputfile& f, std::FILE* err);

}  // namespace mokaru
