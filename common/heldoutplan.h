// The held-out test's design, shared by mokaru (which runs the analysis on
// the training parts) and the adviser (which tests every reported motif on
// the parts left out): which part each sequence falls in, and the plan file
// that tells the adviser where the training runs' matrices are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mokaru {

// Below this many input sequences every one is tested once (cross-validation
// in `crossfolds` parts, each found and refined without it); from it on, a
// seeded half is held out and the other half searched. Under three nothing is
// tested: a site needs three sequences to be found at all.
constexpr int holdoutfrom = 200;
constexpr int crossfolds = 5;
constexpr int leastheldout = 3;

struct heldoutdesign {
  bool made = false;
  bool crossvalidation = false;  // else one hold-out
  int parts = 0;
  std::vector<char> tested;  // per part: its sequences are tested (the matrices come from the others)
};
heldoutdesign designfor(int sequences);

// The part of each of `count` items: a seeded Fisher-Yates shuffle dealt out
// round-robin, so that parts differ in size by one at most.
std::vector<int> partsof(int count, int parts, std::uint64_t seed);

// The plan: the design, the seed, the input's and the user's control's sizes
// as mokaru read them (0 controls: the adviser's own shuffled control), and
// for each tested part the MEME file of the motifs found without it ("" when
// that run found none).
struct heldoutplan {
  heldoutdesign design;
  std::uint64_t seed = 1;
  int sequences = 0, controls = 0;
  std::vector<std::string> matrices;  // per part
};
std::string plantext(const heldoutplan& plan);
// False, with why, for a text that is not a plan.
bool readplan(const std::string& text, heldoutplan& plan, std::string& why);

// The part of the control each control sequence falls in: the default
// control's shuffles go with their input sequence, a user's control is dealt
// out on its own.
std::vector<int> controlparts(const heldoutplan& plan, int controlsequences, int shuffles);

}  // namespace mokaru
