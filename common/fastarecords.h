// The loading pass shared by the FASTA readers of the suite.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace mokaru {

// Reads `count` records from an open FASTA file with the line rule of
// readline: each header line gives a name of at most `namelength` characters
// (">" included), the lines up to the next header are joined into its text.
// A file that grew since it was counted is read only as far as `count`.
void readrecords(std::FILE* f, int count, std::size_t namelength, std::vector<std::string>& names,
                 std::vector<std::string>& texts);

}  // namespace mokaru
