// Settings of one motif-finder run, read from the command line and then
// read-only for the later phases.
#pragma once
#include <string>
#include <vector>

#include "status.h"

namespace finder {

using mokaru::proceed;

struct runsettings {
  int winlen = 0;          // motif length W; 0 until -W is given
  int MAXERR = -1;         // mismatches e
  double repperc = -1.0;   // -R percentage, later the number of sequences it stands for
  int MINREP = 2;          // -R percentage, later the minimum number of sequences
  int reversed = 0;        // -S: both strands
  int onlybestflag = 1;    // -M sets 0: count every occurrence
  int verbose = 0;         // -V
  std::string organism;    // -O species code
  std::string inputname;   // -f
  int topcount = 10;       // -T
  bool errorseen = false;  // -e given
  bool fileseen = false;   // -f given
  std::vector<std::string> words;  // the whole command line, program name first
};

}  // namespace finder
