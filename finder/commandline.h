// Command line of the motif finder: reading the option words and checking the
// settings before any file other than the input is touched.
#pragma once
#include <cstdio>
#include <memory>

#include "inputfile.h"

#include "runsettings.h"

namespace finder {

// Writes the usage text.
void usage(std::FILE* err);

// Reads the option words into `s`. Returns proceed, or the exit status after
// writing the message of the first faulty word.
int parsecommandline(int argc, const char* const* argv, runsettings& s, std::FILE* err);

// The checks of the settings, in their fixed order. On success the input file
// is left open in `input` (owned by the caller) for the sequence reader.
int checksettings(const runsettings& s, std::unique_ptr<mokaru::inputfile>& input, std::FILE* err);

// Turns the -R percentage into the minimum number of sequences (rounded up).
// Returns proceed, or 1 after a message when -R was not given.
int setminrep(runsettings& s, int totseq, std::FILE* err);

}  // namespace finder
