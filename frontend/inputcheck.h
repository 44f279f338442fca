// What mokaru checks in an input before an analysis starts: how many
// records it holds (the analysis takes at most mokaru::maxsequences), which
// are empty or share a name, how much of it is A, C, G, T; and the part of
// it an analysis of the first or of a random N records takes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace frontend {

struct inputrecord {
  std::string name;     // the first word of the header line
  std::string text;     // the record as read: header line and data lines (when kept)
  long long letters = 0;  // characters of its data lines, line ends aside
};

struct inputsummary {
  std::vector<inputrecord> records;
  long long acgt = 0;    // letters A, C, G, T (either case)
  long long others = 0;  // every other character of the data lines, blanks aside
};

// Reads the FASTA file at `path` (plain or gzip); the records' text is kept
// only with `keeptext` (for a subset). Returns false when it cannot be read
// as FASTA (the launcher then says why).
bool readinput(const std::string& path, inputsummary& in, bool keeptext = false);

// Warns on `err`, by name, of records without sequence and of names that
// stand on more than one record (at most ten of each, then how many more).
void warnrecords(const inputsummary& in, std::FILE* err);

// The records of a subset in file order: the first n, or n drawn uniformly
// without replacement with the seed (the same seed, the same records).
std::vector<std::size_t> firstrecords(std::size_t total, std::size_t n);
std::vector<std::size_t> samplerecords(std::size_t total, std::size_t n, std::uint64_t seed);

}  // namespace frontend
