// What mokaru adds around the analysis so that its significance can be
// trusted: a shipped species' own promoters as the control of a promoter
// set, and the training runs of the held-out test (the analysis made again
// without each tested part of the input, whose matrices the adviser then
// tests on that part).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "inputcheck.h"

namespace frontend {

// The most promoters the control takes, evenly from the species' file.
constexpr int mostpromoters = 2000;

// Whether the input's headers are genome regions (chr:start-end), as peaks'
// are: nine in ten of them.
bool regionheaders(const inputsummary& input);

// <folder>/<CODE>.promoters.fa.gz, when the background folder has one.
std::string promoterfile(const std::string& folder, const std::string& code);

// Writes `path`: at most mostpromoters of the promoters, taken evenly, those
// of the input's own genes (a header's first or second word) left out, each
// cut to its last bases (next to the gene) as long as an input sequence, in
// turn. `about` says what it is. False after a message.
bool writepromotercontrol(const std::string& promoters, const std::string& code, const inputsummary& input,
                          const std::string& path, std::string& about, std::FILE* err);

// The training runs. `launcher` is the program, `words` the launcher's words
// after the input. The runs go to a new folder beside the input; the plan
// is written there and its path returned in `plan`. False (after a warning)
// when the test cannot be made; the analysis goes on without it.
struct heldouttraining {
  std::string folder, plan;
  std::string about;  // "5 training runs ..." for the terminal
};
bool trainheldout(const std::string& launcher, const std::string& input, const inputsummary& summary,
                  const std::vector<std::string>& words, const std::string& control, std::uint64_t seed,
                  heldouttraining& made, std::FILE* err);

// Removes the training runs' folder.
void removetraining(const heldouttraining& made);

}  // namespace frontend
