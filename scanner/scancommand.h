// The scanner's command line: motifscan.out MOTIFS SEQUENCES [options],
// which mokaru runs as `mokaru scan`.
#pragma once
#include <cstdio>

namespace scanner {

// Exit status 0, or 1 after a message.
int runscan(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace scanner
