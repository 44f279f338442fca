// Shuffles that keep the dinucleotide counts of a sequence (a random
// Eulerian walk through its letter-to-letter transitions), from a seeded,
// portable random generator so that a seed gives the same shuffles anywhere.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mokaru {

// splitmix64: a small generator whose output depends only on its seed.
struct randomsource {
  std::uint64_t state;
  explicit randomsource(std::uint64_t seed) : state(seed) {}
  std::uint64_t next();
  // Uniform in [0, n), n > 0, without modulo bias.
  std::uint64_t below(std::uint64_t n);
  // Advances the generator as `below(n)` does, without the value.
  void skipbelow(std::uint64_t n);
  // The first draw under the largest multiple of n, which both take.
  std::uint64_t accepted(std::uint64_t n);
};

// The letter-to-letter transitions of a sequence of A, C, G and T: for each
// letter the letters that follow it, in sequence order.
struct transitions {
  std::array<std::vector<std::uint8_t>, 4> edges;
  int first = 0, last = 0;
  std::size_t letters = 0;
};
transitions transitionsof(const std::string& letters);

// A shuffle of `letters` (only A, C, G, T, upper case) with the same first
// and last letter and the same count of every dinucleotide, drawn uniformly
// among all such sequences (Altschul and Erickson's method through a random
// arborescence of last exits). Sequences of fewer than 3 letters come back
// unchanged.
std::string dinucleotideshuffle(const std::string& letters, randomsource& random);
std::string dinucleotideshuffle(const transitions& t, randomsource& random);
// The same shuffle written to out[0 ... t.letters - 1], each letter as
// alphabet[code] (A, C, G, T coded 0 to 3).
void dinucleotideshuffle(const transitions& t, randomsource& random, const char* alphabet, char* out);

// Advances `random` exactly as a shuffle of the same letters would, at a
// small part of its cost: where the next shuffle's draws begin, so that
// shuffles can be made apart (on several threads) and still be those of one
// stream.
void skipdinucleotideshuffle(const transitions& t, randomsource& random);

}  // namespace mokaru
