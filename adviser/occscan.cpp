/*
 * Finds the sites of a motif in two passes over the same windows. scanoccs counts the letters at
 * each position of the windows within a number of mismatches, and derives from them a low and a
 * high sum of log frequencies. scanbest then places each window's own sum between these two as a
 * percentage and hands the accepted windows to a callback, so it needs the statistics of the first
 * pass. eachwindow decides for both which windows are usable. The remaining functions write
 * occurrences and count matrices as text and HTML.
 */
#include "occscan.h"

#include <cmath>

#include "oligocompare.h"

namespace adviser {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls f(p, nuclei) for every usable window start p of sequence i, with
// the window's m letter codes at `nuclei`. With both strands the starts run
// over the doubled text, except those whose window straddles the joint. The
// letters are coded once per sequence, and a window is usable when the run
// of letters A, C, G, T ending at its last position is at least m long.
template <class F>
void eachwindow(const seqstore& store, int i, int m, std::vector<int>& codes, std::vector<int>& run,
                F&& f) {
  const std::string& text = store.sequence[i];
  const int L = store.lens[i];
  const int n = store.reversed ? 2 * L : L;
  const int last = n - m;
  if (last < 0) return;
  codes.resize(n);
  run.resize(n);
  for (int k = 0; k < n; ++k) {
    const int code = chartoint(lower(text[k]));
    codes[k] = code;
    // Any other letter resets the run to 0. For ACNGT the runs are 1, 2, 0, 1, 2, so a window of 2
    // is usable at starts 0 and 3 only.
    run[k] = (code >= 0 && code <= 3) ? (k > 0 ? run[k - 1] : 0) + 1 : 0;
  }
  for (int p = 0; p <= last; ++p) {
    // With L = 10 and m = 6, starts 5 to 9 are skipped: start 4 ends on the last forward letter
    // and start 10 is the first on the other strand.
    if (store.reversed && p >= L - m + 1 && p < L) continue;
    if (run[p + m - 1] >= m) f(p, codes.data() + p);
  }
}

}  // namespace

// Builds the count matrix from the windows that differ from the oligo in at most MAXERR positions,
// then sums the logs of the smallest and largest frequency of each position into minsum and
// maxsum.
occstats scanoccs(const seqstore& store, const std::string& oligo, int MAXERR) {
  const int m = static_cast<int>(oligo.size());
  occstats stats;
  stats.counts.assign(m, {0, 0, 0, 0});
  std::string folded = oligo;
  for (char& c : folded) c = lower(c);
  // A usable window holds only a, c, g, t, so a letter equals the folded
  // oligo's exactly when their codes are equal.
  std::vector<int> want(m);
  for (int j = 0; j < m; ++j) want[j] = chartoint(folded[j]);
  std::vector<int> codes, run;
  for (int i = 0; i < store.totseq; ++i) {
    eachwindow(store, i, m, codes, run, [&](int, const int* nuclei) {
      int mismatches = 0;
      for (int j = 0; j < m; ++j) mismatches += nuclei[j] != want[j];
      if (mismatches > MAXERR) return;
      ++stats.total;
      for (int j = 0; j < m; ++j) ++stats.counts[j][nuclei[j]];
    });
  }
  for (int j = 0; j < m; ++j) {
    double largest = 0.0, smallest = 1.0;
    for (int b = 0; b < 4; ++b) {
      const double f = static_cast<double>(stats.counts[j][b]) / stats.total;
      if (f > largest) largest = f;
      if (f < smallest) smallest = f;
    }
    // The added 0.001 keeps the logarithm finite when a letter never occurs at this position; the
    // term is then about -6.91.
    stats.minsum += std::log(smallest + 0.001);
    stats.maxsum += std::log(largest);
  }
  return stats;
}

// Returns 100 when every letter is the most frequent at its position. For one position with counts
// 8, 0, 2, 0 out of 10, G gives 100 * (-1.61 + 6.91) / (-0.22 + 6.91), about 79. A letter never
// counted at its position has a logarithm of minus infinity, which puts the whole window below any
// threshold.
double matchperc(const occstats& stats, const int* nuclei) {
  const int m = static_cast<int>(stats.counts.size());
  double S = 0.0;
  for (int j = 0; j < m; ++j)
    S += std::log(static_cast<double>(stats.counts[j][nuclei[j]])) -
         std::log(static_cast<double>(stats.total));
  return 100 * (S - stats.minsum) / (stats.maxsum - stats.minsum);
}

// Scores every usable window, whatever its mismatches, and emits the accepted ones in order of
// sequence and start. The returned matrix counts only the strong ones among them. The buffers are
// local to the call, which lets advise run several scans of one store at the same time.
countmatrix scanbest(const seqstore& store, const std::string& oligo, const occstats& stats,
                     const std::function<bool(double)>& accept,
                     const std::function<void(const occurrence&)>& emit,
                     const std::function<void(int)>& beginsequence) {
  const int m = static_cast<int>(oligo.size());
  countmatrix best(m, {0, 0, 0, 0});
  // The logarithms of the counts, taken once: the same values matchperc
  // takes window by window, so the percentages are identical.
  std::vector<std::array<double, 4>> logcount(m);
  for (int j = 0; j < m; ++j)
    for (int b = 0; b < 4; ++b) logcount[j][b] = std::log(static_cast<double>(stats.counts[j][b]));
  const double logtotal = std::log(static_cast<double>(stats.total));
  std::vector<int> codes, run;
  for (int i = 0; i < store.totseq; ++i) {
    if (beginsequence) beginsequence(i);
    const int L = store.lens[i];
    eachwindow(store, i, m, codes, run, [&](int p, const int* nuclei) {
      double S = 0.0;
      for (int j = 0; j < m; ++j) S += logcount[j][nuclei[j]] - logtotal;
      // When the first pass found no window, this is not a number, and a greater-than test such as
      // the one in scanadvised rejects it.
      const double percentage = 100 * (S - stats.minsum) / (stats.maxsum - stats.minsum);
      if (!accept(percentage)) return;
      occurrence o;
      o.sequence = i;
      o.start = p;
      o.reverse = p >= L;
      // Turns a start in the doubled text back into a forward coordinate. With L = 10 and m = 6,
      // start 12 gives 20 - 12 - 6 + 1 = 3, and the last start, 14, gives 1.
      o.position = o.reverse ? 2 * L - p - m + 1 : p + 1;
      // Points into the scan's own buffer, so it holds only during the emit call; a callback that
      // keeps the letters must copy them.
      o.nuclei = nuclei;
      o.percentage = percentage;
      o.strong = percentage >= 90.0;
      if (o.strong)
        for (int j = 0; j < m; ++j) ++best[j][nuclei[j]];
      emit(o);
    });
  }
  return best;
}

std::string colouredletter(int code) {
  return std::string("<span style='color:") + basecolor[code] + "'>" + alphabet[code] + "</span>";
}

// Square brackets mark an occurrence that is not strong. The codes index the alphabet and the
// colours directly, so they must lie in 0 to 3, as eachwindow ensures.
void writeoccletters(std::FILE* OF, std::FILE* HF, const occurrence& o, int m) {
  std::fputc(o.strong ? ' ' : '[', OF);
  std::fputc(o.strong ? '.' : '[', HF);
  for (int j = 0; j < m; ++j) {
    std::fputc(alphabet[o.nuclei[j]], OF);
    std::fputs(colouredletter(o.nuclei[j]).c_str(), HF);
  }
  std::fputc(o.strong ? ' ' : ']', OF);
  std::fputc(o.strong ? '.' : ']', HF);
}

// Writes one row for each motif position, numbered from 1, with all occurrences on the left and
// the strong ones on the right. Both matrices must have at least m rows.
void printmatrices(std::FILE* OF, std::FILE* HF, const countmatrix& counts, const countmatrix& best,
                   int m) {
  std::fputs("\n\t                   Frequency Matrix               \n", OF);
  std::fputs("\t      All Occurrences  \t\t      Best Occurrences  \n", OF);
  std::fputs("\t    A     C     G     T\t\t    A     C     G     T\n", OF);
  for (int j = 0; j < m; ++j) {
    std::fprintf(OF, "%d \t%5d %5d %5d %5d\t", j + 1, counts[j][0], counts[j][1], counts[j][2],
                 counts[j][3]);
    std::fprintf(OF, "\t%5d %5d %5d %5d\n", best[j][0], best[j][1], best[j][2], best[j][3]);
  }
  std::fputs("\n==========================================\n", OF);

  std::fputs("<br><TABLE WIDTH = 250>", HF);
  std::fputs("<CAPTION><b>Frequency Matrix</b></CAPTION>", HF);
  std::fputs("<TR><TH><TH colspan=\"5\">  All Occs <TH> <TH> <TH colspan=\"5\">  Best Occs", HF);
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

}  // namespace adviser
