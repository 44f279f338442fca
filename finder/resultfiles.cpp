/*
 * Writes a run's results to three files and to the stream `err` side by side. openreports derives
 * the file names, opens the files and writes the header; writeresult then adds one line per motif
 * to each; closereports appends the elapsed time and closes them. They share one reports object,
 * and openreports must have returned proceed before the other two use its handles.
 */
#include "resultfiles.h"

#include <cerrno>

#include "textutil.h"

namespace finder {

int openreports(const runsettings& s, int totseq, reports& out, std::FILE* err) {
  out.mokname = s.inputname + ".mok";
  out.mixname = s.inputname + ".mix";
  out.htmlname = s.inputname + ".html";
  struct target {
    mokaru::outputfile& file;
    const std::string& name;
  };
  // The members are references, so open acts on the files inside `out`. All three are opened
  // before any header text is written: a failure on the last leaves no header in the first two.
  for (target t : {target{out.OF, out.mokname}, target{out.MF, out.mixname},
                   target{out.HF, out.htmlname}}) {
    if (!t.file.open(t.name, "a")) {
      // Saved at once, since the fprintf below may itself change errno.
      const int reason = errno;
      std::fprintf(err, "\nCannot open report file %s for appending\n", t.name.c_str());
      mokaru::explainopenfailure(reason, t.name, err);
      return 1;
    }
  }
  std::FILE* OF = out.OF.get();
  std::FILE* HF = out.HF.get();
  std::fprintf(err, "\nSearching for motifs of length %d with %d mutations in file %s.....\n",
               s.winlen, s.MAXERR, s.inputname.c_str());
  std::fprintf(OF, "\nSearching for motifs of length %d with %d mutations.....\n", s.winlen,
               s.MAXERR);
  std::fprintf(HF, "<br>Searching for motifs of length %d with %d mutations.....<br><br>",
               s.winlen, s.MAXERR);
  if (s.verbose)
    std::fprintf(err, "\nMinimum sequence repeats : %d out of %d\n", s.MINREP, totseq);
  std::fputs("(Actual commandline is : \n", OF);
  std::fputs("(Actual commandline is : <br>", HF);
  for (const std::string& word : s.words) {
    std::fprintf(OF, "%s ", word.c_str());
    // Escaped so that a file name cannot put markup into the page.
    std::fprintf(HF, "%s ", mokaru::htmlescape(word).c_str());
  }
  std::fputs(")\n", OF);
  std::fputs(")<br>", HF);
  return proceed;
}

void writeresult(reports& out, int rank, const std::string& oligo, double value, int MAXERR,
                 std::FILE* err) {
  std::fprintf(err, "%d) %s %.2f\n", rank, oligo.c_str(), value);
  std::fprintf(out.OF.get(), "%d) %s %.2f \n", rank, oligo.c_str(), value);
  std::fprintf(out.HF.get(), "%d) %s %.2f <br>", rank, oligo.c_str(), value);
  // Only the motif list carries MAXERR: rank 1, ACGTAC, 2.5 and MAXERR 1 give "1) ACGTAC 2.50 1".
  std::fprintf(out.MF.get(), "%d) %s %.2f %d\n", rank, oligo.c_str(), value, MAXERR);
}

int closereports(reports& out, int minutes, int seconds, std::FILE* err) {
  std::fprintf(out.OF.get(), "\nElapsed time : %d min. %d sec.\n", minutes, seconds);
  std::fprintf(out.HF.get(), "<br>Elapsed time : %d min. %d sec.<br>", minutes, seconds);
  std::fprintf(err, "Elapsed time : %d min. %d sec.\n", minutes, seconds);
  std::fputs("\n", out.OF.get());
  std::fputs("<br>", out.HF.get());
  bool written = out.OF.close(err);
  // close stands left of && so that it runs even after an earlier failure; the other order would
  // skip the remaining files.
  written = out.MF.close(err) && written;
  written = out.HF.close(err) && written;
  if (!written) return 1;
  std::fprintf(err, "\nOutput written in files %s and %s\n", out.mokname.c_str(),
               out.htmlname.c_str());
  return proceed;
}

}  // namespace finder
