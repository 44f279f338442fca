/*
 * Turns the command line into settings, then makes one run that reads the sequences and writes a
 * plain and an HTML report. The settings filled by the first step are read-only in the second, so
 * the checks on threshold and oligo have to pass before any file is opened. Each step stops at its
 * first failure and hands back a status for the caller.
 */
#include "locatorcmd.h"

#include <cstring>

#include "locatorreport.h"
#include "outputfile.h"
#include "seqreader.h"
#include "status.h"
#include "textutil.h"

namespace locator {

int parseargs(int argc, const char* const* argv, locatorsettings& s, std::FILE* err) {
  const int args = argc - 1;
  if (args < 3) {
    return mokaru::fail(err, "\nUsage: locator.out inputfile oligo substitutions [threshold] [S]\n");
  }
  s.inputname = argv[1];
  s.oligo = argv[2];
  s.MAXERR = mokaru::leadingint(argv[3]);
  // The strand flag and the threshold may come in either order: "80 S" and "S 80" both give
  // threshold 80 with both strands. Given two numbers, as in "80 90", the earlier one is stored
  // last and wins.
  const bool fourthisstrand = args >= 4 && std::strcmp(argv[4], "S") == 0;
  if (fourthisstrand) s.reversed = 1;
  if (args >= 5) {
    if (std::strcmp(argv[5], "S") == 0)
      s.reversed = 1;
    else
      s.threshold = mokaru::leadingint(argv[5]);
  }
  if (args >= 4 && !fourthisstrand) s.threshold = mokaru::leadingint(argv[4]);
  if (s.threshold == 100) s.threshold = 99;
  if (s.threshold < 0 || s.threshold > 100) {
    return mokaru::fail(err, "\nPercentage threshold should be between 1 and 100\n");
  }
  // The oligo becomes part of the report names, which must stay beside the input.
  if (s.oligo.empty() || s.oligo.find('/') != std::string::npos) {
    return mokaru::fail(err,
                        "\nThe oligo \"%s\" cannot name the report files: it must not be empty or hold "
                        "\"/\"\n",
                        s.oligo.c_str());
  }
  return mokaru::proceed;
}

int runlocator(const locatorsettings& s, std::FILE* err) {
  oligoscan::seqstore store;
  store.reversed = s.reversed;
  if (oligoscan::readseqs(s.inputname, store, err) != mokaru::proceed) return 1;
  const std::string mokname = s.inputname + "." + s.oligo + ".mok";
  const std::string htmlname = s.inputname + "." + s.oligo + ".html";
  std::fprintf(err, "\nRunning locator on file %s\nWriting output on files %s and %s\n",
               s.inputname.c_str(), mokname.c_str(), htmlname.c_str());
  mokaru::outputfile mok, html;
  // The second open is tried only after the first succeeds, so an open mok here means that the
  // HTML file is the one to name.
  if (!mok.open(mokname, "w") || !html.open(htmlname, "w")) {
    return mokaru::fail(err, "\nCannot create report file %s\n",
                        mok.isopen() ? htmlname.c_str() : mokname.c_str());
  }
  writereport(s, store, mok.get(), html.get());
  // The first result is kept so that the second close runs even after a failed one; the status is
  // 0 only when both succeed.
  const bool written = mok.close(err);
  return html.close(err) && written ? 0 : 1;
}

}  // namespace locator
