/*
 * Takes the adviser from its command line to an exit status: it reads the sequences and the motif
 * list, links and measures the motifs, then appends the advice to both reports. Each stage works
 * on what the earlier ones left in the store and the lists. The hook is called only after both
 * reports have closed without error.
 */
#include "advicedriver.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "advicereport.h"
#include "grouping.h"
#include "motiflist.h"
#include "outputfile.h"
#include "seqreader.h"
#include "status.h"
#include "threads.h"

namespace adviser {

int runadviser(int argc, const char* const* argv, std::FILE* err, const advicehook& after, bool evenwithout,
               int threads) {
  if (threads <= 0) threads = mokaru::threadcount();
  if (argc < 2) {
    return mokaru::fail(err, "\nUsage: adviser.out inputfile [S]\n");
  }
  const std::string input = argv[1];
  oligoscan::seqstore store;
  store.reversed = (argc >= 3 && std::strcmp(argv[2], "S") == 0) ? 1 : 0;

  if (oligoscan::readseqs(input, store, err) != mokaru::proceed) return 1;
  const std::string mixname = input + ".mix";
  const std::string mokname = input + ".mok";
  const std::string htmlname = input + ".html";
  std::fprintf(err, "\nRunning adviser on file %s\nWriting output on files %s and %s\n",
               mixname.c_str(), mokname.c_str(), htmlname.c_str());

  motiflists lists;
  if (readmotiflist(mixname, lists, err) != mokaru::proceed) return 1;

  mokaru::outputfile mok, html;
  if (!mok.open(mokname, "a") || !html.open(htmlname, "a")) {
    // Saved at once, since the fprintf below may change errno.
    const int reason = errno;
    // The second open is tried only if the first worked, so an open mok means html failed.
    const std::string& failed = mok.isopen() ? htmlname : mokname;
    std::fprintf(err, "\nCannot open report file %s for appending\n", failed.c_str());
    mokaru::explainopenfailure(reason, failed, err);
    return 1;
  }
  std::FILE* OF = mok.get();
  std::FILE* HF = html.get();
  // Skipped lines count too: a list of only malformed lines goes on and ends with no tiers.
  if (lists.linesseen == 0) {
    writenomotif(OF, HF);
    bool written = mok.close(err);
    // The close stands first in the expression so that html is closed even when mok failed.
    written = html.close(err) && written;
    if (written && after && evenwithout && !after(input, store, {})) return 1;
    return written ? mokaru::nomotif : mokaru::failed;
  }
  writesequencelist(OF, HF, store);
  // Grouping sets the marks that decide which motifs are measured, and advise scans with those
  // measurements, so this order must hold.
  groupmotifs(lists, store.reversed);
  measuremotifs(lists, store, threads);
  const advice advised = advise(lists, store, threads);
  writeadvice(OF, HF, advised, store);
  bool written = mok.close(err);
  writepageend(HF);
  written = html.close(err) && written;
  if (!written) return 1;
  if (after && !after(input, store, advised)) return 1;
  std::fputs("\nJob completed\n", err);
  return 0;
}

}  // namespace adviser
