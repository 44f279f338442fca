/*
 * Formats occurrences and count matrices for two report streams that the caller owns. Letters go
 * out plain in the text and coloured in the HTML, where each is turned back into its code to pick
 * the colour. Output is appended as the calls come, so their order is the layout of the report.
 */
#include "occreport.h"

#include "alphabet.h"
#include "oligoletters.h"

namespace oligoscan {

// The code indexes both tables directly and must be 0 to 3; 2 gives a gold G.
std::string colouredletter(int code) {
  return std::string("<span style='color:") + basecolor[code] + "'>" + alphabet[code] + "</span>";
}

void writeoccletters(std::FILE* OF, std::FILE* HF, bool strong, const std::string& letters) {
  std::fputc(strong ? ' ' : '[', OF);
  // HTML collapses runs of blanks, so a dot holds the place that a blank holds in the text report.
  std::fputc(strong ? '.' : '[', HF);
  for (char c : letters) {
    std::fputc(c, OF);
    std::fputs(colouredletter(mokaru::basecode(c)).c_str(), HF);
  }
  std::fputc(strong ? ' ' : ']', OF);
  std::fputc(strong ? '.' : ']', HF);
}

void printmatrices(std::FILE* OF, std::FILE* HF, const countmatrix& counts, const countmatrix& best,
                   int m) {
  std::fputs("\n\t                   Frequency Matrix               \n", OF);
  std::fputs("\t      All Occurrences  \t\t      Best Occurrences  \n", OF);
  std::fputs("\t    A     C     G     T\t\t    A     C     G     T\n", OF);
  for (int j = 0; j < m; ++j) {
    // Both matrices need at least m rows. Every counted window adds one letter per position, so
    // with 12 occurrences, 5 of them strong, each row sums to 12 on the left and 5 on the right.
    std::fprintf(OF, "%d \t%5d %5d %5d %5d\t", j + 1, counts[j][0], counts[j][1], counts[j][2],
                 counts[j][3]);
    std::fprintf(OF, "\t%5d %5d %5d %5d\n", best[j][0], best[j][1], best[j][2], best[j][3]);
  }
  std::fputs("\n==========================================\n", OF);

  std::fputs("<br><TABLE WIDTH = 250>", HF);
  std::fputs("<CAPTION><b>Frequency Matrix</b></CAPTION>", HF);
  std::fputs("<TR><TH><TH colspan=\"5\">  All Occs <TH> <TH> <TH colspan=\"5\">  Best Occs", HF);
  // The colours are passed twice, once per half of the table, in the A, C, G, T order of the count
  // columns below.
  std::fprintf(HF,
               "<TR align = \"right\"><b><TH> <TH>  <TH><span style='color:%s'>A</span><TH><span "
               "style='color:%s'>C</span><TH><span style='color:%s'>G</span><TH><span "
               "style='color:%s'>T</span><TH> <TH> <TH><span style='color:%s'>A</span><TH><span "
               "style='color:%s'>C</span><TH><span style='color:%s'>G</span><TH><span "
               "style='color:%s'>T</span></b>",
               basecolor[0], basecolor[1], basecolor[2], basecolor[3], basecolor[0], basecolor[1],
               basecolor[2], basecolor[3]);
  for (int j = 0; j < m; ++j) {
    std::fprintf(HF, "<TR ALIGN=\"right\"><TD><b>%d</b> <TD>\t<TD>%d<TD> %d<TD> %d<TD> %d", j + 1,
                 counts[j][0], counts[j][1], counts[j][2], counts[j][3]);
    std::fprintf(HF, "<TD>|<TD>\t<TD>%d<TD> %d<TD> %d<TD> %d", best[j][0], best[j][1], best[j][2],
                 best[j][3]);
  }
  std::fputs("</TABLE><br>", HF);
  std::fputs("<br><HR><br>", HF);
}

}  // namespace oligoscan
