// Shuffles that keep the dinucleotide counts of a sequence (a random
// Eulerian walk through its letter-to-letter transitions), from a seeded,
// portable random generator so that a seed gives the same shuffles anywhere.
#pragma once
#include <cstdint>
#include <string>

namespace mokaru {

// splitmix64: a small generator whose output depends only on its seed.
struct randomsource {
  std::uint64_t state;
  explicit randomsource(std::uint64_t seed) : state(seed) {}
  std::uint64_t next();
  // Uniform in [0, n), n > 0, without modulo bias.
  std::uint64_t below(std::uint64_t n);
};

// A shuffle of `letters` (only A, C, G, T, upper case) with the same first
// and last letter and the same count of every dinucleotide, drawn uniformly
// among all such sequences (Altschul and Erickson's method through a random
// arborescence of last exits). Sequences of fewer than 3 letters come back
// unchanged.
std::string dinucleotideshuffle(const std::string& letters, randomsource& random);

}  // namespace mokaru
