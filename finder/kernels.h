// The vectorised loops of the count, each compiled twice from one body: for
// the base instruction set and, on x86-64, for AVX2; on processors with
// AVX-512 and its population count, a third set scans the seed buckets
// sixteen windows at a time. The last set the processor has runs; all give
// the same numbers, and the tests run each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alphabet.h"

namespace finder::kernels {

// Number of differing letters between a window and an oligo: one bit per
// letter pair, counted with plain integer operations so that loops over the
// windows vectorise.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::uint32_t differing(std::uint32_t window, std::uint32_t bad, std::uint32_t oligo,
                               std::uint32_t low) {
  const std::uint32_t x = window ^ oligo;
  return mokaru::countletterbits(((x | (x >> 1)) & low) | bad);
}

// What the other strand does to a bucket's windows: nothing (one strand),
// lowers their numbers (the candidate's buckets), or leaves out those near
// the candidate (the reverse complement's buckets, which come second); or,
// in an index holding every window and its reverse complement (`both`), a
// window as it reads counts with the lower of its numbers to the oligo and
// to the other strand's, and a reverse-complement copy is left out when its
// window is near the oligo as it reads (its own entry counts it).
enum class bucketstrand { one, mine, second, both };

// The seed index's entries hold a half's letters three bits each (A 000,
// C 011, G 101, T 110: any two letters differ in exactly two bits), so that a
// half's mismatches are half the population count of an exclusive or.
inline std::uint32_t spreadletters(std::uint32_t code, int letters) {
  std::uint32_t out = 0;
  for (int i = 0; i < letters; ++i) out |= ((0x6530u >> (4 * ((code >> (2 * i)) & 3u))) & 7u) << (3 * i);
  return out;
}

// The bit of an entry's copy flag, for halves of `halfletters` letters: the
// spread half below it, the window's sequence above it.
constexpr std::uint32_t copyflagbit(std::uint32_t halfletters) { return 3 * halfletters; }

// An entry of the seed index (see bucketpiece) and the sequence of one.
inline std::uint32_t seedentry(std::uint32_t sequence, bool copy, std::uint32_t half, std::uint32_t halfletters) {
  return sequence << (copyflagbit(halfletters) + 1) | static_cast<std::uint32_t>(copy) << copyflagbit(halfletters) |
         spreadletters(half, static_cast<int>(halfletters));
}
constexpr std::uint32_t entrysequence(std::uint32_t entry, std::uint32_t halfletters) {
  return entry >> (copyflagbit(halfletters) + 1);
}
// The bits of an entry that hold its sequence.
constexpr std::uint32_t entrysequencebits(std::uint32_t halfletters) {
  return ~((2u << copyflagbit(halfletters)) - 1);
}

// A piece of one bucket of the seed index: `n` entries, each holding a
// window's sequence above a copy flag and its other half's letters, spread
// (sequence << (3 halfletters + 1) | copy << 3 halfletters | spread half);
// the bucket's own half is `key` (two bits a letter), the left half of its
// windows or, in a right bucket, the right one, at `known` mismatches from
// the oligo's.
struct bucketpiece {
  const std::uint32_t* entries;
  std::uint32_t n, known, key;
  bool right;
};

// What the sequences of a run add to a count's bound (see tallysums in
// kernelset).
struct tallysum {
  double logs = 0.0, magnitude = 0.0;
  long long windows = 0;
  int levels[5] = {0, 0, 0, 0, 0};
};

// What tallysums gives, for any tally form (a `Tally` with best, atbest,
// within and none): four partial sums, and no branch on whether a sequence
// holds occurrences.
template <class Tally>
void sumtallies(const typename Tally::word* state, const double* logof, const double* loglength, std::size_t n,
                tallysum& out) {
  double logs[4] = {0, 0, 0, 0}, magnitude[4] = {0, 0, 0, 0};
  int levels[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // Tally::none lands in 7
  long long windows = 0;
  auto one = [&](std::size_t t, int lane) {
    const std::uint32_t b = Tally::best(state[t]);
    const double v = logof[Tally::atbest(state[t])], length = loglength[t];
    const bool held = b != Tally::none;
    logs[lane] += held ? v - length : 0.0;
    magnitude[lane] += held ? v + length : 0.0;
    ++levels[b & 7u];
    windows += Tally::within(state[t]);
  };
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4)
    for (int lane = 0; lane < 4; ++lane) one(t + lane, lane);
  for (; t < n; ++t) one(t, 0);
  out.logs += (logs[0] + logs[1]) + (logs[2] + logs[3]);
  out.magnitude += (magnitude[0] + magnitude[1]) + (magnitude[2] + magnitude[3]);
  for (int b = 0; b < 5; ++b) out.levels[b] += levels[b];
  out.windows += windows;
}

struct kernelset {
  const char* name;
  // Mismatches of every window of one sequence against the candidate. With
  // both strands a window counts with the lower of its two numbers.
  // The windows are `n` packed codes with their flags of other letters.
  void (*mismatchcounts)(const std::uint32_t* code, const std::uint32_t* bad, std::size_t n,
                         std::uint32_t forward, std::uint32_t backward, bool both,
                         std::uint32_t low, std::uint8_t* out);
  // The windows of buckets of the seed index taken for `mine` (the
  // candidate or its reverse complement, near whose halves the buckets lie),
  // piece after piece (see bucketpiece). A window's mismatch number is the
  // piece's `known` plus that of the half its entry holds, and a window is
  // taken when it is at most e and, in a right bucket, its left half differs
  // from `mine`'s in at least `leftfar` letters (else a left bucket holds
  // it). With both strands, `other` is the other strand's oligo (`low`
  // selects every letter of an oligo): for the candidate's own buckets
  // (`strand` mine) a window counts with the lower of its two numbers; for
  // the reverse complement's (`strand` second) one within e of `other` is
  // left to the candidate's buckets; in an index of both strands' copies
  // (`strand` both) an entry as it reads counts with the lower number and a
  // copy within e of `other` is left out. Each taken window goes to `picks` as
  // its entry's sequence bits (sequence << (3 halfletters + 1)) with twice
  // its number below them, in piece and bucket order; returns how many. Each
  // piece's entries must be readable 8 entries past its end, and `picks`
  // writable 16.
  std::uint32_t (*bucketpicks)(const bucketpiece* pieces, std::size_t count, std::uint32_t halfletters,
                               std::uint32_t mine, std::uint32_t e, std::uint32_t leftfar, bucketstrand strand,
                               std::uint32_t other, std::uint32_t low, std::uint32_t* picks);
  // Over `n` sequences' tallies in the count-per-number form (`counttally`)
  // and the logarithms of their lengths: into `out`, the sums of log n -
  // log L and of log n + log L over the sequences holding occurrences (n
  // their windows at the lowest number, log n read from `logof`), how many
  // have their lowest number at each of 0 ... 4, and all their windows.
  // The sums' order differs between sets: they feed bounds only, whose
  // margin covers any order.
  void (*tallysums)(const std::uint64_t* state, const double* logof, const double* loglength, std::size_t n,
                    tallysum& out);
};

// The sets this processor can run, the base one first.
std::vector<const kernelset*> available();

// The set in use: the last of `available` unless `use` chose another.
const kernelset& current();
void use(const kernelset& set);

}  // namespace finder::kernels
