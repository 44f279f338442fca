// Motif families: the advised motifs that describe one binding site grouped
// together, and each family's matrix refitted on the input by
// expectation-maximisation (zero or one site per sequence, against an
// order-2 Markov background), with the sites that matrix calls.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "knownfactors.h"

namespace motifexport {

// Two motifs whose matrices, aligned at the best offset on either strand,
// correlate this much per column (or that the adviser linked) belong together.
constexpr double familysimilarity = 0.7;

// An order-2 Markov chain: P(c | a b), with P(b | a) and P(a) for the first
// letters of a sequence.
struct markovchain {
  std::array<double, 4> first{};
  std::array<double, 16> second{};
  std::array<double, 64> third{};
  std::array<double, 4> letters{};  // order 0, for the flanks and the log-odds
};

// Fitted to `texts` (and their reverse complements with `bothstrands`),
// every count plus one.
markovchain fitmarkov(const std::vector<std::string_view>& texts, bool bothstrands);

struct emsettings {
  int flank = 2;            // background columns added on each side of the seed
  int iterations = 30, leastiterations = 10;
  double tolerance = 1e-9;  // largest change of a probability that ends the iterations
  double trimbits = 0.3;    // flanking columns under this information are trimmed
  int leastwidth = 6;
  int polishing = 5;
  double pseudocount = 0.5;  // spread as the order-0 letters, per column
  double seedpseudocount = 1.0;
  int threads = 1;  // of each expectation step
  // Seed columns held uniform through the iterations: a dyad's spacer.
  int uniformfrom = 0, uniformcount = 0;
};

// The state of the model: the site matrix and the share of sequences with a site.
struct zoopsmodel {
  std::vector<std::array<double, 4>> theta;
  double gamma = 0.5;
  std::vector<char> uniform;  // columns held at 0.25 (a dyad's spacer), when any
};

// The logs of a chain's probabilities, each taken once: the terms of a
// sequence's background log probability.
struct letterlogs {
  std::array<double, 4> first{};
  std::array<double, 16> second{};
  std::array<double, 64> third{};
};

// One sequence's letters coded 0-3 (4 for another letter), with the logs of
// the chain its background probability comes from. The log probability of
// its prefixes is made when a step needs it (see `logprefix`), not kept: at
// eight bytes a letter it would outweigh everything else the families hold.
struct codedsequence {
  std::vector<unsigned char> codes;
  std::shared_ptr<const letterlogs> logs;  // shared by the sequences of a set
  bool lettersonly = false;                // no other letter: every window counts
};
std::vector<codedsequence> codesequences(const std::vector<std::string_view>& texts, const markovchain& chain);

// prefix[p] = log P(letters 0 .. p-1) of `s`, p = 0 ... its length, summed
// from the start.
void logprefix(const codedsequence& s, std::vector<double>& prefix);

// For each sequence its posterior probability of holding a site, and its
// best window (its start, strand and posterior).
struct sequencecall {
  double posterior = 0.0;
  int best = -1;  // window start, -1 when the sequence has none
  bool reverse = false;
  double bestposterior = 0.0;
};

// One expectation step: every sequence's call; with `counts`, the expected
// letter counts of the site columns summed over every window (the same for
// any number of threads).
std::vector<sequencecall> expectation(const zoopsmodel& model, const std::vector<codedsequence>& sequences,
                                      bool bothstrands, std::vector<std::array<double, 4>>* counts, int threads = 1);

// The seed's matrix (counts) widened, iterated, trimmed and polished.
zoopsmodel refine(const std::vector<std::array<int, 4>>& seed, const std::vector<codedsequence>& sequences,
                  const markovchain& chain, bool bothstrands, double gamma, const emsettings& settings);

// Two refined matrices that overlap at an offset by this many informative
// columns or more (half a bit each, on both sides), at familysimilarity per
// column over them, are two parts of one site (the halves of a composite).
constexpr int leastoverlap = 6;

struct overlap {
  int offset = 0;        // where b's first column falls against a's first (negative: before it)
  bool reverse = false;  // b's reverse complement
  int columns = 0;       // informative columns facing each other
  double similarity = 0.0;  // their mean correlation
};
// The best overlap of `b` (either strand) on `a` of at least leastoverlap
// informative columns (the highest mean, then the most columns, forward
// first, offsets in increasing order); columns 0 when none is that long.
overlap bestoverlap(const std::vector<std::array<double, 4>>& a, const std::vector<std::array<double, 4>>& b);

// A seed covering both matrices as `o` aligns them: each column the mean of
// the columns facing each other there (the one where only one covers it),
// as counts out of 100.
std::vector<std::array<int, 4>> unionseed(const std::vector<std::array<double, 4>>& a,
                                          const std::vector<std::array<double, 4>>& b, const overlap& o);

// The letters of a matrix by column, N where no letter reaches half.
std::string matrixconsensus(const std::vector<std::array<double, 4>>& theta);

}  // namespace motifexport
