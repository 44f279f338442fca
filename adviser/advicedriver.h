// The adviser's run: command line, inputs, grouping and the advice.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "advice.h"
#include "motiflist.h"
#include "seqreader.h"

namespace adviser {

// Called once the reports are complete, with the input name, the sequences
// and the advice they were written from; false means it failed (after its
// message).
using advicehook = std::function<bool(const std::string& input, const oligoscan::seqstore& store,
                                      const advice& advised)>;

// Exit status: 0 after the advice, 22 when the motif list holds no line, 1 on
// a failure (after its message). With `evenwithout`, `after` is called with
// no motif when the list holds none. The motifs are measured on `threads`
// (0: the processors at hand).
int runadviser(int argc, const char* const* argv, std::FILE* err, const advicehook& after = nullptr,
               bool evenwithout = false, int threads = 0);

}  // namespace adviser
