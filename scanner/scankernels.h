// The scan's first pass over a stretch of windows, as a plain loop and, on
// x86-64, for AVX2 (eight windows at a time, the head table read by a
// gather) and for AVX-512 with byte permutes (64 windows at a time, the
// head table's bits looked up in registers): which windows hold letters
// only and pass their head block's bound. A set runs where the processor
// has it; all flag the same windows, and the tests run each.
#pragma once
#include <cstdint>
#include <vector>

namespace scanner::scankernels {

struct kernelset {
  const char* name;
  // For the windows q = from ... from + n - 1 of a matrix `width` letters
  // wide, bit k of flags (word k / 64, bit k % 64, k = q - from) set when
  // other[q] >= q + width (the window holds letters only) and
  // passes[five[q]] (its head block's code passes); the (n + 63) / 64 words
  // are written whole. Returns how many hold letters only. `passes` must be
  // readable 3 bytes past its last code; `passbits` is the same table a bit
  // a code (bit c % 64 of word c / 64), 16 words for the 1024 codes.
  int (*flagwindows)(const long long* other, const std::uint16_t* five, const std::uint8_t* passes,
                     const std::uint64_t* passbits, long long from, long long n, int width, std::uint64_t* flags);
};

// The sets this processor can run, the plain one first.
std::vector<const kernelset*> available();

// The set in use: the last of `available` unless `use` chose another.
const kernelset& current();
void use(const kernelset& set);

}  // namespace scanner::scankernels
