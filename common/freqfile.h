// Background frequency files ("<OLIGO> <COUNT>" records in oligo code
// order): the one reader of the motif finder and the exports, and the one
// writer, freqmaker's.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mokaru {

// The most bytes a record may take, blanks included ("AAAAAAAA 2147483647\n"
// takes 20): reading stops at the first byte beyond the table's size, so
// that a device or an endless file is refused, not read without end.
constexpr std::size_t freqrecordbytes = 64;

struct freqread {
  bool absent = false;  // no file of that name, or one that cannot be opened
  std::string why;      // else, when it cannot serve as a background: the text after "is not usable: "
  bool ok() const { return !absent && why.empty(); }
};

// Reads the `records` counts of the file at `path` into `counts`, and their
// sum into `total`. A name that is not a regular file (a device, a FIFO, a
// folder) is refused before it is opened.
freqread readfreqfile(const std::string& path, std::size_t records, std::vector<double>& counts,
                      long long& total);

// The text of a frequency file of oligos of `length` letters: one record a
// line, "<OLIGO> <COUNT>", the counts in oligo code order, each raised by
// `added`.
std::string freqfiletext(const std::vector<std::uint64_t>& counts, int length, std::uint64_t added);

// Letter frequencies (A, C, G, T) from the 4,096 counts of a 6-mer table:
// every count adds to the six letters of its oligo. False when the counts
// sum to nothing.
bool lettersfromsixmers(const std::vector<double>& counts, std::array<double, 4>& letters);

}  // namespace mokaru
