// Command line and run order of the locator.
#pragma once
#include <cstdio>
#include <string>

namespace locator {

struct locatorsettings {
  std::string inputname;
  std::string oligo;
  int MAXERR = 0;
  int threshold = 85;
  int reversed = 0;
};

// Reads the arguments. Returns mokaru::proceed to go on, or the exit status after a
// message (usage, threshold, an oligo that cannot name a report file).
int parseargs(int argc, const char* const* argv, locatorsettings& s, std::FILE* err);

// The whole run after the arguments: read, report, close.
int runlocator(const locatorsettings& s, std::FILE* err);

}  // namespace locator
