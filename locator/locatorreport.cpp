/*
 * Writes one oligo's search result to a plain-text and an HTML stream side by side. A first scan
 * counts the windows within MAXERR mismatches. A second scores every usable window against those
 * counts, and its callbacks write sequence headings and accepted occurrences straight into both
 * streams. The matrices come last because the second scan fills one of them.
 */
#include "locatorreport.h"

#include <string>

#include "occreport.h"
#include "oligoletters.h"
#include "textutil.h"

namespace locator {


void writereport(const locatorsettings& s, const oligoscan::seqstore& store, std::FILE* OF, std::FILE* HF) {
  const std::string oligo = mokaru::htmlescape(s.oligo);
  const int W = static_cast<int>(s.oligo.size());
  std::fprintf(OF, "\n\n**** LOCATING OLIGO :  %s ****\n\n", s.oligo.c_str());
  std::fputs(
      "<html><body bgcolor = silver font = courier><span "
      "style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:black;'>",
      HF);
  std::fprintf(HF, "<br><br><big><b>**** LOCATING OLIGO :  %s ****</b></big><br><br>", oligo.c_str());

  const oligoscan::occstats stats = oligoscan::scanoccs(store, s.oligo, s.MAXERR);

  std::fprintf(OF, "\n\n%s with %d substitutions and %d percent threshold\n", s.oligo.c_str(),
               s.MAXERR, s.threshold);
  if (s.reversed) std::fprintf(OF, "[%s]\n ", oligoscan::revpattern(s.oligo).c_str());
  std::fputs("<span style='font-size:14.0pt;font-family:courier,garamond,arial,sans-serif;color:red'>",
             HF);
  std::fprintf(HF, "<br><br><b>%s %d substitutions and %d percent threshold </b><br>", oligo.c_str(),
               s.MAXERR, s.threshold);
  if (s.reversed)
    std::fprintf(HF, "<b>[%s]</b><br>", mokaru::htmlescape(oligoscan::revpattern(s.oligo)).c_str());
  std::fputs("</span>", HF);
  std::fputs("\n", OF);
  std::fputs("<br>", HF);

  // Leaves before the second scan, whose percentages need the logarithm of a total above zero.
  if (stats.total == 0) {
    std::fputs("\nPattern not found\n", OF);
    std::fputs("<br>Pattern not found<br>", HF);
    return;
  }

  std::fputs("\nBest occurrences (match percentage): \n", OF);
  std::fputs("<br>Best occurrences (match percentage): <br>", HF);
  // The limit is inclusive, and MAXERR no longer applies. A window with a letter never counted at
  // its position scores minus infinity and drops out, while one combining counted letters may be
  // listed with more than MAXERR mismatches.
  const double threshold = s.threshold;
  const oligoscan::countmatrix best = oligoscan::scanbest(
      store, s.oligo, stats, [threshold](double percentage) { return percentage >= threshold; },
      [&](const oligoscan::occurrence& o) {
        const char* strand = (s.reversed && o.reverse) ? "- " : "+ ";
        std::fputs(strand, OF);
        std::fputs(strand, HF);
        oligoscan::writeoccletters(OF, HF, o.strong, oligoscan::windowletters(o.nuclei, W));
        if (s.reversed) {
          // The same stretch as it reads on the other strand.
          std::string other(W, ' ');
          // Codes run A, C, G, T from 0, so 3 - code is the complement; read backwards, ACGG (0 1
          // 2 2) becomes CCGT.
          for (int j = 0; j < W; ++j) other[j] = oligoscan::alphabet[3 - o.nuclei[W - 1 - j]];
          std::fprintf(OF, "\n%s%s%c", o.strong ? "   " : "  [", other.c_str(), o.strong ? ' ' : ']');
          std::fprintf(HF, "<br>%s%s%c", o.strong ? "  ." : "  [", other.c_str(), o.strong ? '.' : ']');
        }
        // Reverse hits also get a forward coordinate: with 100 letters, W = 20 and start 150, it
        // is 200 - 150 - 20 + 1 = 31.
        std::fprintf(OF, " position %d,", o.position);
        std::fprintf(HF, " ---</b> position %d,", o.position);
        std::fprintf(OF, " (%.2f) ", o.percentage);
        std::fprintf(HF, " (%.2f) ", o.percentage);
        std::fputs("\n", OF);
        std::fputs("<br>", HF);
      },
      [&](int i) {
        // Runs before the windows of a sequence are scored, so a sequence without listed
        // occurrences still gets its heading.
        std::fprintf(OF, "\n%s\n", store.name[i].c_str());
        // The name right-aligned in 10 columns, as "%10s" would, then escaped.
        const std::string& name = store.name[i];
        const std::string field =
            name.size() < 10 ? std::string(10 - name.size(), ' ') + name : name;
        std::fprintf(HF, "<br>%s<br>", mokaru::htmlescape(field).c_str());
      });
  // Only listed windows of at least strongmatch percent enter best: at threshold 85, an 87 percent
  // match is listed in brackets but not counted there.
  oligoscan::printmatrices(OF, HF, stats.counts, best, W);
  std::fputs("</body></html>", HF);
}

}  // namespace locator
