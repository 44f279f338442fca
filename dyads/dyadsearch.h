// Spaced dyads: two words of k letters (k = 3 to 5) a fixed number of free
// letters apart (0 to 20), as zinc-cluster and other dimeric factors bind
// them (CGG-N11-CCG). Every dyad of the space is counted exactly, in how
// many sequences and how often it occurs, and scored against the
// expectation of the background's word probabilities (the spacer free).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dyads {

// A dyad: words w1 and w2 of `word` letters, `spacer` letters apart. Its
// code holds w1 in the high 2 x word bits and w2 in the low ones, two bits a
// letter (A 0, C 1, G 2, T 3), the first letter most significant.
struct dyadkey {
  int word = 3;
  int spacer = 0;
  std::uint32_t code = 0;
};

bool operator==(const dyadkey& a, const dyadkey& b);

// The key of the same site read on the other strand: rc(w2), spacer, rc(w1).
dyadkey reversekey(const dyadkey& d);
// "CGGNNNNNNNNNNNCCG": the letters, the spacer as N.
std::string pattern(const dyadkey& d);
// "CGG-N11-CCG".
std::string label(const dyadkey& d);
// "direct repeat" (w2 = w1), "inverted repeat" (w2 = rc(w1)), else "pair".
std::string orientation(const dyadkey& d);
// The key of a pattern as `pattern` writes it (word, run of N, word; the
// two words side by side for no spacer); false when `text` is not one.
bool parsekey(const std::string& text, dyadkey& d);

// Word probabilities of the background: words[k][code] for k = 1 to 5.
struct wordmodel {
  std::array<std::vector<double>, 6> words;
};

// From the 4,096 counts of a 6-mer table: a word's probability is its share
// of the word positions inside the counted 6-mers.
wordmodel modelfromsixmers(const std::vector<double>& counts);
// From the sequences themselves (their forward strand, and the reverse
// complement with `bothstrands`), when no background is at hand.
wordmodel modelfromsequences(const std::vector<std::string_view>& texts, bool bothstrands);

struct dyadsettings {
  int minword = 3, maxword = 5;
  int maxspacer = 20;
  int mismatches = 0;       // 0, or 1 over the pair's 2k letters
  bool bothstrands = false;
  int keep = 100;           // the best dyads returned
};

struct dyadscore {
  dyadkey key;
  int sequences = 0;               // input sequences holding it
  long long occurrences = 0;       // windows holding it (a window once, whichever strands)
  double expectedsequences = 0.0;  // under the background
  double expectedoccurrences = 0.0;
  double log10p = 0.0;             // binomial upper tail of `sequences`, log10
  double log10e = 0.0;             // log10 of p x dyads tested
};

struct dyadsearchresult {
  std::vector<dyadscore> best;  // by log10p, then word, spacer, code
  double tested = 0;            // distinct dyads of the space (a site and its reverse once)
};

// Counts every dyad of the space on `texts` (letters a/c/g/t in either
// case count; a window whose words hold any other letter does not) and
// returns the `keep` most significant, on `threads` threads (the result
// is the same for any number).
dyadsearchresult searchdyads(const std::vector<std::string_view>& texts, const wordmodel& model,
                             const dyadsettings& settings, int threads);

// One occurrence of a dyad: its window's 1-based start on the forward
// strand, the strand it reads on, its mismatches.
struct dyadhit {
  int sequence = 0;
  int position = 0;
  bool reverse = false;
  int mismatches = 0;
};

// Every window of `texts` holding `d` within `mismatches`, by sequence and
// position; a window holding it on both strands is listed once, forward.
std::vector<dyadhit> finddyad(const std::vector<std::string_view>& texts, const dyadkey& d, int mismatches,
                              bool bothstrands);

}  // namespace dyads
