// The launcher: a whole standard analysis from one command line.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace launcher {

struct launchsettings {
  std::string inputname, species, analysis;
  bool all = false;       // A: every sequence must hold the motif (-R 100)
  bool both = false;      // S: both strands
  bool multiple = false;  // M: every occurrence counts
  int top = 10;           // T<number>
  std::vector<std::string> words;  // the launcher's own command line
};

// The (W, e) runs of an analysis type, or an empty list for an unknown type.
std::vector<std::pair<int, int>> analysisplan(const std::string& analysis);

// The 15 arguments of one motif-finder run.
std::vector<std::string> finderargs(const launchsettings& s, int W, int e);
// The 3 arguments of the adviser run.
std::vector<std::string> adviserargs(const launchsettings& s);

// Reads the command line and options 4 to 7. Returns mokaru::proceed to go on, or 1
// after the usage text.
int parselauncher(int argc, const char* const* argv, launchsettings& s, std::FILE* err);

// Everything after the command line: checks, the emptied motif list, the
// report headers, the runs one after the other, then the adviser. The exit
// status is 1 when a check failed or a child could not start or failed, 22
// when every run succeeded and the adviser found nothing to report, else 0.
int runanalysis(const launchsettings& s, std::FILE* err);

}  // namespace launcher
