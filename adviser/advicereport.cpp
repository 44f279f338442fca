/*
 * Appends the results to two streams side by side, as plain text to OF and as HTML to HF. The
 * driver calls either writenomotif alone, or writesequencelist, writeadvice and writepageend in
 * that order. These functions only format what the advice already holds, and they leave both
 * streams open. They do not test their writes; the driver checks the result of closing each file.
 */
#include "advicereport.h"

#include "occreport.h"
#include "oligoletters.h"
#include "textutil.h"

namespace adviser {

namespace {

const char* greenspan =
    "<span style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:green;'>";
// The tier headings' span has no semicolon after green.
const char* tierspan =
    "<span style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:green'>";

}  // namespace

void writenomotif(std::FILE* OF, std::FILE* HF) {
  std::fputs("\n\nSorry, no interesting motif found\n\n", OF);
  std::fputs(greenspan, HF);
  std::fputs("<br><br><b>Sorry, no interesting motif found</b><br><br>\n", HF);
  std::fputs("</span>", HF);
}

void writesequencelist(std::FILE* OF, std::FILE* HF, const oligoscan::seqstore& store) {
  std::fputs("\nYour sequences:\n\n", OF);
  std::fputs("\n<br>Your sequences:<br><br>\n\n", HF);
  std::fputs(
      "<span style='font-size:10.0pt;font-family:courier,garamond,arial,sans-serif;color:black;'>",
      HF);
  // Sequences are numbered from 1 here and in the occurrence lines, while the store and the advice
  // count from 0. Names are escaped for the page only.
  for (int i = 0; i < store.totseq; ++i) {
    std::fprintf(OF, "Sequence %d : %s\n", i + 1, store.name[i].c_str());
    std::fprintf(HF, "Sequence %d : %s<br>\n", i + 1, mokaru::htmlescape(store.name[i]).c_str());
  }
  std::fputs("</span>", HF);
  std::fputs("\n\n**** MY ADVICE ****\n\n", OF);
  std::fputs(greenspan, HF);
  std::fputs("<br><br><big><b>**** MY ADVICE ****</b></big><br><br>\n", HF);
  std::fputs("</span>", HF);
}

namespace {

// Tier 0 gets the first heading and any other tier the second; writeadvice calls this for tiers 0
// and 1 only, so later tiers continue under the second heading.
void writetierheading(std::FILE* OF, std::FILE* HF, int tier) {
  std::fputs(tierspan, HF);
  if (tier == 0) {
    std::fputs("\n *** Interesting motifs (highest-ranking) seem to be : \n", OF);
    std::fputs("<br><b> *** Interesting motifs (highest-ranking) seem to be : </b><br>", HF);
  } else {
    std::fputs("\n *** Interesting motifs (not highest-ranking) can also be : \n", OF);
    std::fputs("<br><b> *** Interesting motifs (not highest-ranking) can also be : </b><br>\n", HF);
  }
  std::fputs("</span>", HF);
}

// Reads the motif through the pointer kept in the advice, so the motif lists must still exist when
// the report is written. The reverse complement follows the oligo only when both strands were
// searched.
void writemotifblock(std::FILE* OF, std::FILE* HF, const motifadvice& a, const oligoscan::seqstore& store) {
  const motifnode& m = *a.motif;
  const int len = static_cast<int>(m.oligo.size());
  std::fprintf(OF, "\n\n%s\n", m.oligo.c_str());
  if (store.reversed) std::fprintf(OF, "%s\n ", oligoscan::revpattern(m.oligo).c_str());
  std::fputs("<span style='font-size:14.0pt;font-family:courier,garamond,arial,sans-serif;color:red'>",
             HF);
  // Oligos come from a file: escaped like every other text of the input.
  std::fprintf(HF, "<br><br><b> %s </b><br>", mokaru::htmlescape(m.oligo).c_str());
  if (store.reversed)
    std::fprintf(HF, "<b>%s</b><br>", mokaru::htmlescape(oligoscan::revpattern(m.oligo)).c_str());
  std::fputs("</span>", HF);
  std::fprintf(OF, "\n%d redundant motifs found:\n", m.redundant);
  std::fprintf(HF, "<br>%d redundant motifs found:<br>", m.redundant);
  // Each link raises the count and adds one name in the same step, so the number of names printed
  // here equals the number in the line above.
  for (const std::string& brother : m.brothers) {
    std::fprintf(OF, "%s - ", brother.c_str());
    std::fprintf(HF, "%s - ", mokaru::htmlescape(brother).c_str());
  }
  std::fputs("\n", OF);
  std::fputs("<br>", HF);
  std::fputs("\nBest occurrences: \n", OF);
  std::fputs("Seq  St  oligo  pos  match\n", OF);
  std::fputs("<br>Best occurrences (match percentage): <br>", HF);
  std::fputs("Seq  St  oligo  pos  match\n<br>", HF);
  for (const advisedoccurrence& o : a.occurrences) {
    const char strand = o.reverse ? '-' : '+';
    std::fprintf(OF, "%3d %c ", o.sequence + 1, strand);
    std::fprintf(HF, "%3d %c<b> ", o.sequence + 1, strand);
    oligoscan::writeoccletters(OF, HF, o.strong, o.letters);
    std::fprintf(OF, " %4d ", o.position);
    std::fprintf(HF, "</b> %4d ", o.position);
    std::fprintf(OF, " (%.2f) ", o.percentage);
    std::fprintf(HF, " (%.2f) ", o.percentage);
    std::fputs("\n", OF);
    std::fputs("<br>\n", HF);
  }
  oligoscan::printmatrices(OF, HF, m.stats.counts, a.best, len);
}

void writenoadvice(std::FILE* OF, std::FILE* HF) {
  std::fputs("\nSorry! No advice on this one.....\n", OF);
  std::fputs("<br>Sorry! No advice on this one.....<br>", HF);
}

}  // namespace

// Walks the tiers with one cursor over the motifs, which relies on their being stored in rising
// tier order; a motif out of order would stop the cursor and hide all that follow. With 3 tiers
// and motifs of tiers 0, 0 and 2, the first pass writes two blocks, the second only its heading,
// and the third one block without a heading.
void writeadvice(std::FILE* OF, std::FILE* HF, const advice& a, const oligoscan::seqstore& store) {
  std::size_t next = 0;
  for (long r = 0; r < a.tiers; ++r) {
    if (r <= 1) writetierheading(OF, HF, static_cast<int>(r));
    for (; next < a.motifs.size() && a.motifs[next].tier == r; ++next)
      writemotifblock(OF, HF, a.motifs[next], store);
  }
  // This depends on the number of tiers, not of motifs: fewer than two 6-mers give no tier, even
  // when the longer lists hold motifs.
  if (a.tiers == 0) writenoadvice(OF, HF);
}

void writepageend(std::FILE* HF) { std::fputs("</body></html>", HF); }

}  // namespace adviser
