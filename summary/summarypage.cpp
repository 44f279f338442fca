/*
 * Builds one HTML page from a finished result by joining strings, and writes it next to the input.
 * viewof first works out what the sections share; summarypage then adds head, answer, ranking
 * table, one section per shown row, the optional known-factor and dyad tables, and the file list.
 * The head opens the document and defines the letter shapes that each logo refers to by id, and
 * the file list closes it, so these two must stay first and last. Links between the sections rest
 * on ids of the form motif-<erank>, which several functions write separately and must spell alike.
 */
#include "summarypage.h"

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "analysisfiles.h"
#include "exportformats.h"
#include "oligoletters.h"
#include "outputfile.h"
#include "textutil.h"

namespace summary {

namespace {

// Colours of A, C, G, T: each at least 4.5:1 against white, and apart in
// lightness and hue for red-green colour blindness.
constexpr const char* colours[4] = {"#00795c", "#1f5fbf", "#7a5b00", "#c2185b"};

// Glyphs in a 100 × 100 box, top at 0 (G and C with even-odd-free outlines).
constexpr const char* glyphs[4] = {
    "M0 100L38 0H62L100 100H77L68 74H32L23 100ZM39 56H61L50 25Z",
    "M96 27A48 50 0 1 0 96 73L79 63A29 31 0 1 1 79 37Z",
    "M96 27A48 50 0 1 0 100 62V48H58V64H80A29 31 0 1 1 79 37Z",
    "M0 0H100V19H60V100H40V19H0Z",
};

// Text and attribute values of the page: every character HTML gives a
// meaning to is escaped, since names and oligos come from the user's files.
std::string esc(const std::string& s) {
  return mokaru::htmlescape(s, mokaru::htmlescaping::everywhere);
}

// A file name as a relative link: every byte outside the unreserved set
// percent-encoded.
std::string href(const std::string& name) {
  // The test names the bytes left as they are; it takes an unsigned char because std::isalnum is
  // undefined for negative values. A slash is encoded too, so callers pass a bare file name and
  // not a path: "my peaks.bed" becomes "my%20peaks.bed".
  return mokaru::percentescaped(name, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
  });
}

// Wraps each upper-case A, C, G or T in a span of class bA, bC, bG or bT, which basestyle gives
// its colour. Other characters, lower-case letters among them, are escaped and stay uncoloured.
// The result is markup, so escaping it again would show the tags as text.
std::string coloured(const std::string& oligo) {
  std::string out;
  for (char c : oligo) {
    const std::size_t b = std::string("ACGT").find(c);
    if (b == std::string::npos) out += esc(std::string(1, c));
    else out += std::string("<span class=\"b") + "ACGT"[b] + "\">" + c + "</span>";
  }
  return out;
}

// How a motif is named on the page: its consensus, or a dyad's words and
// spacer ("CGG-N11-CCG").
std::string shownas(const motifexport::advisedmotif& m) {
  if (!m.dyad) return coloured(m.consensus);
  const std::string l = dyads::label(m.background.key);
  // The first and the last dash enclose the spacer. In "CGG-N11-CCG" they stand at 3 and 7, so the
  // middle piece is the 5 characters "-N11-" with both dashes, and the words on either side are
  // coloured apart. The label must hold a dash, since substr throws when it starts at npos.
  const std::size_t dash = l.find('-'), back = l.rfind('-');
  return coloured(l.substr(0, dash)) + "<span class=\"gap\">" + esc(l.substr(dash, back - dash + 1)) + "</span>" +
         coloured(l.substr(back + 1));
}

// The most sequences a site map draws: those with the best sites; the BED
// file lists every site.
constexpr int maplanes = 40;

using motifexport::strongpvalue;
using motifexport::strongsimilarity;

// The ranking table and the factor boxes both ask this one test, so a match greyed in the table is
// also dashed and labelled weak in its section.
bool weakmatch(const motifexport::factormatch& f) { return !motifexport::strongmatch(f); }

// The answer: the families and the known clusters ranked together, each row
// linking to its section. Rows above E 1 are counted, not shown.
std::string answertable(const motifexport::exportresult& r) {
  // Without ranked rows there is no section at all, not even its heading.
  if (r.answer.empty()) return "";
  std::string out =
      "<h2 id=\"answer\">The answer: binding sites, de novo and known, ranked together</h2>\n"
      "<div class=\"tablewrap\"><table id=\"answertable\"><thead><tr><th class=\"num\">Rank</th>"
      "<th class=\"opt\">Logo</th><th>Site</th><th>Support</th><th class=\"num\">E-value</th>"
      "<th class=\"num opt\">Input</th><th class=\"num opt\">Control</th>" +
      std::string(r.centred ? "<th class=\"num opt\">Central</th>" : "") +
      "<th class=\"factor\">Factor family and names</th></tr></thead>\n<tbody>\n";
  std::size_t hidden = 0;
  for (const motifexport::answerrow& a : r.answer) {
    // The test is on the logarithm, where E = 1 is 0: a row of exactly 1 is still shown, and the
    // comparison holds for values too small for a double.
    if (a.log10e > 0.0) {
      ++hidden;
      continue;
    }
    // A family is an index into r.motifs, not a rank, so the link takes that row's own erank:
    // index 0 with erank 1 gives "#motif-1". A negative index means that the row has no family,
    // and it links to the known-factor table instead.
    const std::string target = a.family >= 0 ? "#motif-" + std::to_string(r.motifs[a.family].erank) : "#known";
    // Only the first word of `how` is shown; when it has no blank, find gives npos and substr
    // keeps it whole. The Central cell depends on r.centred just as its heading does, since a cell
    // without a heading would shift the columns after it. A row that was not tested keeps its
    // cell, with a dash.
    out += "<tr data-support=\"" + esc(motifexport::supportof(a)) + "\"><td class=\"num\">" + std::to_string(a.rank) +
           "</td><td class=\"opt\">" + logo(a.columns, "logo-thumb") + "</td><td><a class=\"oligo\" href=\"" +
           target + "\">" + esc(a.consensus) + "</a></td><td>" + esc(motifexport::supportof(a)) +
           "</td><td class=\"num\">" + motifexport::significance(a.evalue, a.log10e, "%.2g", 2) +
           " <small>" + esc(a.how.substr(0, a.how.find(' '))) + "</small></td><td class=\"num opt\">" +
           mokaru::formatted("%.1f", motifexport::inputpercent(a)) + " %</td><td class=\"num opt\">" +
           mokaru::formatted("%.1f", motifexport::controlpercent(a)) + " %</td>" +
           (r.centred ? "<td class=\"num opt\">" +
                            (a.centred.tested ? esc(motifexport::logvalue(a.centred.log10p)) : std::string("\u2014")) +
                            "</td>"
                      : std::string()) +
           "<td class=\"factor\">" + (a.names.empty() && a.label.empty() ? std::string("\u2014") : esc(motifexport::namesof(a))) +
           "</td></tr>\n";
  }
  out += "</tbody></table></div>\n<p class=\"legend\">The motif families found here and the known factors' "
         "matrices grouped by the site they describe, in one ranking. <b>Support</b>: de novo (a family), known "
         "(a cluster of known matrices with a significant member), or both when a family matches such a cluster. "
         "<b>E-value</b>: a family's held-out E-value (fitted when no held-out test was made), a cluster's best "
         "member's p-value times the matrices tested; for both, the smaller times the rows joined. <b>Input</b>, "
         "<b>Control</b>: the shares of sequences holding a site. A site links to its section below; the file " +
         esc(r.input + ".answer.tsv") + " lists every row" +
         (hidden > 0 ? ", with the " + std::to_string(hidden) + " above E 1 not shown here" : std::string()) +
         ".</p>\n";
  return out;
}

// The sequences holding a site, best site first (then input order); the
// site map draws the first maplanes of them.
std::vector<int> bysite(const motifexport::exportresult& r, const motifexport::advisedmotif& m) {
  // The value -1 marks a sequence without a site, so that a best site of 0 % still counts as one.
  // With sites of 80 and 95 in sequence 2 and one of 90 in sequence 0, best is {90, -1, 95} and
  // the order returned is 2, 0.
  std::vector<double> best(r.names.size(), -1.0);
  for (const motifexport::site& s : m.sites) best[s.sequence] = std::max(best[s.sequence], s.percentage);
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(best.size()); ++i)
    if (best[i] >= 0) order.push_back(i);
  // The sort has to be a stable one, as the indices were pushed in input order and equal best
  // sites are to keep it.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return best[a] > best[b]; });
  return order;
}

// A name on the map: whole up to 22 characters, else cut with an ellipsis
// (the whole name is the tooltip).
std::string shortname(const std::string& name) {
  // The length is counted in bytes, so a name in letters of several bytes is shortened earlier: 12
  // letters of two bytes make 24 and are cut.
  if (name.size() <= 22) return name;
  // Bytes of the form 10xxxxxx continue a UTF-8 letter. When the first byte to be dropped is one
  // of them, the cut moves back to the letter's first byte and the letter goes whole. A two-byte
  // letter at bytes 20 and 21 moves the cut from 21 to 20; half a letter would make the page's
  // UTF-8 invalid.
  std::size_t cut = 21;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a letter
  return name.substr(0, cut) + "\u2026";
}

// Draws one lane for each of the first `holders`, in the order given, then lays the sites over the
// lanes. The caller passes the list from bysite, so the lanes run from the best site down.
std::string sitemap(const motifexport::exportresult& r, const motifexport::advisedmotif& m,
                    const std::vector<int>& holders) {
  const std::vector<int> shown(holders.begin(),
                               holders.begin() + std::min<std::ptrdiff_t>(maplanes, std::ssize(holders)));
  // Starting at 1 keeps the divisions below defined when nothing is drawn or the lengths are 0.
  // The scale comes from the drawn sequences only, so a longer one that is left out does not
  // squeeze the map.
  int longest = 1;
  for (int i : shown) longest = std::max(longest, r.lengths[i]);
  const double width = 560.0, left = 170.0, lane = 22.0;
  const int n = static_cast<int>(shown.size());
  // The inverse of `shown`: from a sequence's index to its lane, -1 where it is not drawn. The
  // sites come in their own order, and this finds each one's lane without a search.
  std::vector<int> laneof(r.names.size(), -1);
  for (int k = 0; k < n; ++k) laneof[shown[k]] = k;
  // The drawing is 170 + 560 + 10 = 740 units wide, which is also the largest width in pixels that
  // the style allows it, so it is never enlarged. In height it takes 22 units a lane, with 12
  // above the first and 12 below the last.
  std::string out = "<svg class=\"sitemap\" role=\"img\" viewBox=\"0 0 " + mokaru::formatted("%.0f", left + width + 10) +
                    " " + mokaru::formatted("%.0f", n * lane + 24) + "\" aria-label=\"sites of " + m.consensus +
                    " on the sequences with the best sites\">";
  for (int k = 0; k < n; ++k) {
    const int i = shown[k];
    const double y = 12 + k * lane + lane / 2;
    // The line's length is in proportion to the sequence: with a longest one of 1000 bases, 500
    // bases give 280 of the 560 units.
    const double w = width * r.lengths[i] / longest;
    out += "<text class=\"seqname\" x=\"" + mokaru::formatted("%.0f", left - 6) + "\" y=\"" + mokaru::formatted("%.1f", y + 4) + "\"><title>" +
           esc(r.names[i]) + "</title>" + esc(shortname(r.names[i])) + "</text>";
    out += "<line class=\"seqline\" x1=\"" + mokaru::formatted("%.1f", left) + "\" y1=\"" + mokaru::formatted("%.1f", y) + "\" x2=\"" +
           mokaru::formatted("%.1f", left + w) + "\" y2=\"" + mokaru::formatted("%.1f", y) + "\"/>";
  }
  for (const motifexport::site& s : m.sites) {
    // Sites on sequences beyond the drawn lanes are passed over here; they still count in the
    // numbers of the text above the map.
    if (laneof[s.sequence] < 0) continue;
    const double y = 12 + laneof[s.sequence] * lane + lane / 2;
    // Positions are 1-based, so the first base falls on the line's left end. With a longest
    // sequence of 1000, position 251 lies at 170 + 560 * 250 / 1000 = 310.
    const double x = left + width * (s.position - 1) / longest;
    // A mark is at least 3 units wide, since a true width could be too thin to see or to point at
    // for its tooltip: 10 letters on 10000 bases would take 0.56.
    const double w = std::max(3.0, width * m.consensus.size() / longest);
    // Marks are 7 high and stand 1.5 off the line, above it for the + strand (y - 8.5 to y - 1.5)
    // and below it for the other (y + 1.5 to y + 8.5). Sites on both strands at one place
    // therefore do not cover each other, and 5 units stay free between neighbouring lanes.
    out += "<rect class=\"site " + std::string(s.strong ? "strong" : "weak") + " " +
           (s.reverse ? "minus" : "plus") + "\" x=\"" + mokaru::formatted("%.1f", x) + "\" y=\"" +
           mokaru::formatted("%.1f", s.reverse ? y + 1.5 : y - 8.5) + "\" width=\"" + mokaru::formatted("%.1f", w) +
           "\" height=\"7\"><title>" + esc(r.names[s.sequence]) + " " + (s.reverse ? "-" : "+") + " " +
           std::to_string(s.position) + " (" + mokaru::formatted("%.2f", s.percentage) + " %)</title></rect>";
  }
  return out + "</svg>";
}

// Where the sites lie relative to the sequence centre: in bases when the
// sequences have nearly equal lengths (peaks cut around summits: `shortest`
// within about a tenth of `longest`), else as a share of each sequence's
// length; 20 bins, with axis and legend.
std::string positionhistogram(const motifexport::exportresult& r, const motifexport::advisedmotif& m,
                              long shortest, long longest) {
  // An empty string leaves out the drawing only; the heading before it is the caller's.
  if (m.sites.empty()) return "";
  // The tenth is tested in whole numbers: 100 and 110 pass (1100 >= 1100), 100 and 111 do not
  // (1100 < 1110). Without any length above 0 the axis is in shares.
  const bool bases = longest > 0 && shortest * 11 >= longest * 10;
  const int bins = 20;
  std::vector<int> count(bins, 0);
  for (const motifexport::site& s : m.sites) {
    const double L = r.lengths[s.sequence];
    if (L <= 0) continue;
    // The position is 1-based, hence the 1 taken off. A site of width 10 at position 46 of 100
    // bases has its centre at 45 + 5 = 50, which is a share of 0.5 and falls in bin 10, the first
    // one right of the middle.
    const double centre = s.position - 1 + m.consensus.size() / 2.0;  // of the site, from the start
    // A share of 1 would index bin 20, one past the end; capped, 0.999999 * 20 still truncates to
    // 19. The lower bound keeps the index from going negative.
    const double share = std::min(0.999999, std::max(0.0, centre / L));
    ++count[static_cast<int>(share * bins)];
  }
  // At least 1, because the bar heights are divided by it and every site may have been skipped for
  // want of a length.
  const int top = std::max(1, *std::max_element(count.begin(), count.end()));
  const double left = 40, width = 400, height = 90, base = 110;
  std::string out = "<svg class=\"histogram\" role=\"img\" viewBox=\"0 0 460 140\" aria-label=\"site positions of " +
                    esc(m.consensus) + " relative to the sequence centre\">";
  for (int k = 0; k < bins; ++k) {
    // Bars are scaled to the fullest bin, which reaches the whole 90 units; a bin with half its
    // count gets 45. Two histograms are thus comparable in shape but not in height, and the count
    // at the top of the axis gives the scale.
    const double h = height * count[k] / top;
    // Each bin has 400 / 20 = 20 units, of which the bar takes 18, leaving one unit free on either
    // side.
    out += "<rect class=\"bar\" x=\"" + mokaru::formatted("%.1f", left + width * k / bins + 1) + "\" y=\"" + mokaru::formatted("%.1f", base - h) +
           "\" width=\"" + mokaru::formatted("%.1f", width / bins - 2) + "\" height=\"" + mokaru::formatted("%.1f", h) + "\"><title>" +
           std::to_string(count[k]) + " sites</title></rect>";
  }
  out += "<line class=\"axis\" x1=\"" + mokaru::formatted("%.0f", left) + "\" y1=\"" + mokaru::formatted("%.0f", base) + "\" x2=\"" +
         mokaru::formatted("%.0f", left + width) + "\" y2=\"" + mokaru::formatted("%.0f", base) + "\"/>";
  out += "<line class=\"axis\" x1=\"" + mokaru::formatted("%.0f", left) + "\" y1=\"" + mokaru::formatted("%.0f", base - height) + "\" x2=\"" +
         mokaru::formatted("%.0f", left) + "\" y2=\"" + mokaru::formatted("%.0f", base) + "\"/>";
  out += "<text class=\"axislabel\" x=\"" + mokaru::formatted("%.0f", left - 4) + "\" y=\"" + mokaru::formatted("%.0f", base - height + 4) +
         "\" text-anchor=\"end\">" + std::to_string(top) + "</text><text class=\"axislabel\" x=\"" +
         mokaru::formatted("%.0f", left - 4) + "\" y=\"" + mokaru::formatted("%.0f", base) + "\" text-anchor=\"end\">0</text>";
  // The bins hold shares of each sequence's own length in both cases; only the labels differ. In
  // bases they are read off the longest sequence, which is close enough because this case needs
  // lengths within about a tenth of each other.
  const double half = bases ? longest / 2.0 : 50.0;
  const char* unit = bases ? "" : " %";
  // Five ticks from one end to the other: a longest sequence of 200 gives -100, -50, +0, +50 and
  // +100. The + in the format writes the sign on the right-hand side as well.
  for (int k = 0; k <= 4; ++k) {
    const double x = left + width * k / 4;
    out += "<text class=\"axislabel\" x=\"" + mokaru::formatted("%.1f", x) + "\" y=\"" + mokaru::formatted("%.0f", base + 12) +
           "\" text-anchor=\"middle\">" + mokaru::formatted("%+.0f", -half + half * k / 2) + unit + "</text>";
  }
  out += "<text class=\"axislabel\" x=\"" + mokaru::formatted("%.0f", left + width / 2) + "\" y=\"" + mokaru::formatted("%.0f", base + 26) +
         "\" text-anchor=\"middle\">" +
         std::string(bases ? "bases from the sequence centre" : "share of the sequence length from its centre") +
         " (site centres, every listed site)</text>";
  return out + "</svg>";
}

// The class and id names here must match those written into the markup by the functions of this
// page: `opt` columns vanish on screens up to 640 pixels, and `weakmatch` greys a row or dashes a
// box. The raw string ends at the first closing parenthesis followed by a double quote, so the
// rules must not contain that pair.
const char* style = R"(
:root{--ink:#1d2330;--muted:#5a6272;--line:#d7dbe3;--soft:#f4f6f9;--accent:#1f5fbf}
*{box-sizing:border-box}
body{margin:0;font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:var(--ink);background:#fff}
main{max-width:1100px;margin:0 auto;padding:20px 16px 48px}
h1{font-size:1.5rem;margin:0 0 4px}h2{font-size:1.2rem;margin:32px 0 8px}h3{font-size:1rem;margin:18px 0 6px}
.meta{color:var(--muted);margin:0 0 16px}
.facts{display:grid;grid-template-columns:repeat(auto-fit,minmax(200px,1fr));gap:8px 20px;background:var(--soft);border:1px solid var(--line);border-radius:8px;padding:12px 16px;margin:0}
.facts div{min-width:0;overflow-wrap:anywhere}.facts dt{font-size:.8rem;color:var(--muted)}.facts dd{margin:0;font-weight:600}
.tablewrap{overflow-x:auto;border:1px solid var(--line);border-radius:8px}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:6px 10px;border-bottom:1px solid var(--line);text-align:left;vertical-align:middle;white-space:nowrap}
th{background:var(--soft);font-size:.85rem}
tbody tr:last-child td{border-bottom:0}
.num{text-align:right}
.oligo{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-weight:700;letter-spacing:.04em}
.gap{color:#5c5c5c;font-weight:400;letter-spacing:0}
svg{display:block;max-width:100%;height:auto}
svg.logo-thumb{height:40px;width:auto;max-width:none}
.logos{display:flex;flex-wrap:wrap;gap:12px 28px;align-items:flex-end}
.logos figure{margin:0;min-width:0;max-width:100%}.logos figcaption{font-size:.8rem;color:var(--muted)}
svg.logo,svg.logo-rc{width:260px}svg.logo-factor,svg.logo-query{width:260px}
section.motif{border-top:2px solid var(--line);margin-top:28px;padding-top:8px}
.matches{display:grid;grid-template-columns:repeat(auto-fit,minmax(280px,1fr));gap:12px}
.match{border:1px solid var(--line);border-radius:8px;padding:8px 10px;min-width:0}
.match p{margin:0 0 4px;overflow-wrap:anywhere}
svg.sitemap{width:100%;max-width:740px}
.seqname{font-size:11px;text-anchor:end;fill:var(--muted)}
.seqline{stroke:#8a93a3;stroke-width:1.5}
.site.strong{fill:#c2185b}.site.weak{fill:#fff;stroke:#1f5fbf;stroke-width:1.2}
.legend{font-size:.85rem;color:var(--muted)}
.weakmatch{color:var(--muted)}.match.weakmatch{border-style:dashed}
svg.histogram{width:100%;max-width:520px}.bar{fill:#1f5fbf}
td.factor,th.factor{white-space:normal;min-width:7em}
td.family,th.family{white-space:normal;min-width:10em;max-width:22em}
@media (max-width:640px){th.opt,td.opt{display:none}th,td{padding:5px 5px}table{font-size:.85rem}.oligo{letter-spacing:0}
#knowntable th,#knowntable td{padding:4px 3px}#knowntable{font-size:.8rem}#knowntable small{display:block}
#knowntable td.factor,#knowntable th.factor{min-width:0}}
.axis{stroke:#8a93a3;stroke-width:1}.axislabel{font-size:9px;fill:var(--muted)}
ul.downloads{padding-left:18px;columns:2 220px}
a{color:var(--accent)}
table.counts{width:auto}.counts td,.counts th{padding:2px 12px}
h1,h2{overflow-wrap:anywhere}
@media print{.tablewrap{overflow:visible}a{color:inherit}}
)";

// The letters' colour rules, from the same table as the logos.
std::string basestyle() {
  // For b = 0 this adds ".bA{color:#00795c}". The coloured oligos and the column heads of the
  // matrix tables carry only the class, so without these rules they would show in the plain text
  // colour.
  std::string rules;
  for (int b = 0; b < 4; ++b) rules += std::string(".b") + "ACGT"[b] + "{color:" + colours[b] + "}";
  return rules + "\n";
}

}  // namespace

// Held at 0 or more because stack and logo turn it into letter heights, for which a negative value
// has no meaning.
double information(const std::array<double, 4>& column) { return std::max(0.0, motifexport::columnbits(column)); }

// Each letter's height is its probability times the column's information, so the heights of a
// column whose probabilities add to 1 add up to that information. At 1 bit, a column of half A and
// half C gives 0.5 to each; the stable sort then keeps A before C.
std::vector<std::pair<int, double>> stack(const std::array<double, 4>& column) {
  const double ic = information(column);
  std::vector<std::pair<int, double>> letters;
  for (int b = 0; b < 4; ++b) letters.push_back({b, column[b] * ic});
  std::stable_sort(letters.begin(), letters.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  return letters;  // tallest first: drawn from the top down
}

// `offset` leaves that many empty columns on the left and `columns` sets a least total width. Two
// logos given the same `columns`, both within it, get the same viewBox and line up column by
// column when the page shows them at one width.
std::string logo(const std::vector<std::array<double, 4>>& profile, const std::string& cssclass,
                 int offset, int columns) {
  // A profile that needs more room than `columns` still gets it. For 8 columns at offset 2 and
  // `columns` 12 the total is 12, and the drawing is 24 + 20 * 12 + 4 = 268 units wide.
  const int m = std::max(columns, offset + static_cast<int>(profile.size()));
  const double left = 24, unit = 50;  // 50 units per bit
  std::string out = "<svg class=\"" + cssclass + "\" role=\"img\" viewBox=\"0 0 " +
                    mokaru::formatted("%.0f", left + 20.0 * m + 4) + " 116\" aria-label=\"sequence logo\">";
  out += "<line class=\"axis\" x1=\"" + mokaru::formatted("%.0f", left - 4) + "\" y1=\"4\" x2=\"" + mokaru::formatted("%.0f", left - 4) +
         "\" y2=\"104\"/><text class=\"axislabel\" x=\"0\" y=\"10\">2</text>"
         "<text class=\"axislabel\" x=\"0\" y=\"58\">1</text><text class=\"axislabel\" x=\"0\" y=\"106\">0</text>";
  for (std::size_t j = 0; j < profile.size(); ++j) {
    const double x = left + 20.0 * (offset + static_cast<double>(j));
    // The baseline is at y = 104 and a column starts as far above it as its information reaches: 2
    // bits start at y = 4, the top of the axis. Each letter then moves `top` down by its own
    // height, which brings the last one to the baseline.
    double top = 104 - unit * information(profile[j]);
    out += "<g class=\"column\" data-bits=\"" + mokaru::formatted("%.6f", information(profile[j])) + "\">";
    for (const auto& [base, bits] : stack(profile[j])) {
      const double h = unit * bits;
      // Letters under 0.05 units, a thousandth of a bit, are not written, which keeps the page
      // smaller. Their height is still added to `top` below, so the other letters keep their
      // places. The shapes are drawn in a box of 100, so 0.18 makes them 18 wide in a column of
      // 20, and h / 100 gives the height.
      if (h > 0.05)
        out += std::string("<use class=\"letter\" href=\"#glyph-") + "ACGT"[base] + "\" data-base=\"" +
               "ACGT"[base] + "\" data-bits=\"" + mokaru::formatted("%.6f", bits) + "\" fill=\"" + colours[base] +
               "\" transform=\"translate(" + mokaru::formatted("%.2f", x + 1) + " " + mokaru::formatted("%.4f", top) + ") scale(0.18 " +
               mokaru::formatted("%.6f", h / 100) + ")\"/>";
      top += h;
    }
    out += "</g>";
  }
  return out + "</svg>";
}

namespace {

// What every section of the page shares: the file's name, the sequences'
// lengths, whether the rows are families and whether a held-out test ranks
// them.
struct pageview {
  // The input's name without its folder. The page lies in the same folder as the files it links
  // to, so links are made from this, while reading from disk needs the whole path.
  std::string base;
  long shortest = 0, longest = 0, total = 0;
  bool families = false, heldout = false;
  // With a held-out test, the rows it finds no better than chance (E above 1)
  // are left off the page (`hidden` of them); the table and the JSON keep them.
  bool shown(const motifexport::advisedmotif& m) const { return !heldout || m.heldout.evalue <= 1.0; }
  std::ptrdiff_t hidden = 0;
};

pageview viewof(const motifexport::exportresult& r) {
  pageview v;
  // When the path has no slash, rfind gives npos, and adding 1 wraps it to 0, so the whole name is
  // kept; "data/peaks.fa" gives "peaks.fa".
  v.base = r.input.substr(r.input.rfind('/') + 1);
  for (std::size_t i = 0; i < r.lengths.size(); ++i) {
    // The first length starts the minimum, as the initial 0 would otherwise win against every
    // length. Without sequences all three numbers stay 0.
    v.shortest = i == 0 ? r.lengths[i] : std::min<long>(v.shortest, r.lengths[i]);
    v.longest = std::max<long>(v.longest, r.lengths[i]);
    v.total += r.lengths[i];
  }
  // Members are present when the rows of r.motifs are families that gather them; without any, each
  // row is an advised motif itself. The headings and legends branch on this.
  v.families = !r.members.empty();
  v.heldout = r.heldout.made;
  // This has to follow the line that sets v.heldout, because shown reads it: with the flag still
  // false every row would count as shown and `hidden` would be 0.
  v.hidden = std::count_if(r.motifs.begin(), r.motifs.end(), [&](const auto& m) { return !v.shown(m); });
  return v;
}

// The head of the page: its title, the glyphs, what the analysis was.
std::string pagehead(const motifexport::exportresult& r, const pageview& v, const std::string& date) {
  const std::string& base = v.base;
  const long shortest = v.shortest, longest = v.longest, total = v.total;
  // Opens html, body and, a little further down, main, none of which is closed here: filelist does
  // that at the page's end. The style goes in unescaped, since a browser does not decode entities
  // within a style element.
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                    esc(base) + " \u2014 binding-site motifs</title>\n<style>" + style + basestyle() + "</style>\n</head>\n<body>\n";
  // The letter glyphs, drawn once and used by every logo.
  out += "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>";
  // The ids glyph-A to glyph-T are what the use elements written by logo point to. Without these
  // definitions every logo on the page would be an axis with no letters.
  for (int b = 0; b < 4; ++b)
    out += std::string("<path id=\"glyph-") + "ACGT"[b] + "\" d=\"" + glyphs[b] + "\"/>";
  out += "</defs></svg>\n<main>\n";
  out += "<h1>Binding-site motifs of " + esc(base) + "</h1>\n";
  const auto dyadcount = std::count_if(r.motifs.begin(), r.motifs.end(),
                                       [](const motifexport::advisedmotif& m) { return m.dyad; });
  const bool families = v.families;
  // With families, r.motifs counts binding sites, so the numbers of advised motifs and dyads are
  // taken from the members: 40 members of which 3 are dyads read as "37 advised motifs and 3
  // spaced dyads".
  const auto memberdyads = std::count_if(r.members.begin(), r.members.end(),
                                         [](const motifexport::advisedmotif& m) { return m.dyad; });
  const bool heldout = v.heldout;
  const auto hidden = v.hidden;
  const std::string ranked = heldout ? "ranked by held-out E-value" : "ranked by E-value";
  if (families)
    out += "<p class=\"meta\">" + std::to_string(r.motifs.size()) + " motif famil" +
           (r.motifs.size() == 1 ? "y" : "ies") + " of the " + std::to_string(r.members.size() - memberdyads) +
           " advised motifs" +
           (memberdyads > 0 ? " and " + std::to_string(memberdyads) + " spaced dyad" + (memberdyads > 1 ? "s" : "")
                            : "") +
           ", one row per binding site, " + ranked +
           (hidden > 0 ? "; the " + std::to_string(hidden) + " not significant in the held-out test (E above 1) are "
                             "left out here, and kept in the table and the JSON"
                       : std::string()) +
           ".</p>\n<dl class=\"facts\">";
  else
    out += "<p class=\"meta\">" + std::to_string(r.motifs.size() - dyadcount) + " advised motifs" +
           (dyadcount > 0 ? " and " + std::to_string(dyadcount) + " spaced dyad" + (dyadcount > 1 ? "s" : "") : "") +
           ", ranked by E-value over all lengths.</p>\n<dl class=\"facts\">";
  // Label and value of each fact, in the order shown. Values are plain text, because the loop
  // below escapes both halves; markup put in here would show as text, and escaping here would be
  // done twice. Most values that can be empty are replaced by words, so that a fact is not left
  // blank.
  const std::pair<std::string, std::string> facts[] = {
      {"Input", r.subset.empty() ? r.input : r.input + ": " + r.subset},
      {"Sequences", std::to_string(r.names.size()) + " (" + std::to_string(shortest) + "\u2013" +
                        std::to_string(longest) + " bases, " + std::to_string(total) + " in all)"},
      {"Background", r.species.empty() ? "not given"
                     : r.backgroundfolder.empty() ? r.species
                                                  : r.species + " (" + r.backgroundfolder + r.species + ".8.freq and .6.freq)"},
      {"Command", r.command.empty() ? "not known" : r.command},
      {"Analysis", (r.analysis.empty() ? std::string("not given") : r.analysis) + ", " +
                       (r.bothstrands ? "both strands" : "the given strand")},
      {"Control", r.control + " (" + std::to_string(r.controlsequences) + " sequences)"},
      {"Known factors", r.matrixsource},
      {"Held-out test",
       !heldout ? motifexport::heldoutabout(r)
                : r.heldout.method + ": " + std::to_string(r.heldout.sequences) + " held-out sequences against " +
                      std::to_string(r.heldout.shuffled) + " shuffles of them" +
                      (r.heldout.controls > 0 ? " and " + std::to_string(r.heldout.controls) + " control sequences"
                                              : std::string())},
      {"Centrality", r.centredwhy.empty() ? "not tested" : r.centredwhy},
      {"Date", date},
      {"Version", std::string("mokaru ") + MOKARU_VERSION},
  };
  for (const auto& [k, v] : facts) out += "<div><dt>" + esc(k) + "</dt><dd>" + esc(v) + "</dd></div>";
  out += "</dl>\n";
  return out;
}

// The table of the rows, and its legend.
std::string familytable(const motifexport::exportresult& r, const pageview& v) {
  const bool families = v.families, heldout = v.heldout;
  const auto hidden = v.hidden;
  std::string out;
  // The held-out test changes the number of columns: four value columns with it, three without.
  // The heading row here and the string `values` in the loop must change together.
  out += std::string(families ? (heldout ? "<h2 id=\"ranking\">Motif families by held-out E-value</h2>\n"
                                          : "<h2 id=\"ranking\">Motif families by E-value</h2>\n")
                              : "<h2 id=\"ranking\">Motifs by E-value</h2>\n") +
         "<div class=\"tablewrap\"><table id=\"motifs\">\n"
         "<thead><tr><th class=\"num\">Rank</th><th class=\"opt\">Logo</th><th>Consensus</th>"
         "<th class=\"opt\">W, e</th>" +
         std::string(heldout ? "<th class=\"num opt\">Sites: input vs control</th><th class=\"num opt\">Fitted E</th>"
                               "<th class=\"num opt\">Held out vs shuffles</th><th class=\"num\">Held-out E</th>"
                             : "<th class=\"num opt\">Score</th><th class=\"num opt\">Strong sites: input vs control</th>"
                               "<th class=\"num\">E-value</th>") +
         "<th class=\"factor\">Best known factor</th></tr></thead>\n<tbody>\n";
  for (const motifexport::familyrow& m : r.motifs) {
    // Leaving out a row does not renumber the others: each prints its own erank, the number its
    // section and the links to it carry.
    if (!v.shown(m)) continue;
    const std::string anchor = "motif-" + std::to_string(m.erank);
    const motifexport::heldoutvalue& h = m.heldout;
    const std::string fitted = std::to_string(m.strong) + "/" + std::to_string(r.names.size()) + " vs " +
                               std::to_string(m.controlstrong) + "/" + std::to_string(r.controlsequences);
    // Begins by closing the cell for width and mismatches and leaves its own last cell open, which
    // the text for the factor cell then closes. A column added here needs the same order of tags,
    // and a heading above in the same branch.
    const std::string values =
        heldout ? "</td><td class=\"num opt\">" + fitted + "</td><td class=\"num opt\">" +
                      motifexport::significance(m.evalue, m.log10e, "%.2g", 2) + "</td><td class=\"num opt\">" +
                      std::to_string(h.holding) + "/" + std::to_string(h.sequences) + " vs " +
                      std::to_string(h.shuffledholding) + "/" + std::to_string(h.shuffled) +
                      "</td><td class=\"num\">" + motifexport::significance(h.evalue, h.log10e, "%.2g", 2)
                : "</td><td class=\"num opt\">" + mokaru::formatted("%.2f", m.score) + "</td><td class=\"num opt\">" +
                      fitted + "</td><td class=\"num\">" + motifexport::significance(m.evalue, m.log10e, "%.2g", 2);
    // The row's attributes repeat in plain form what the cells show with markup: the consensus
    // without colour spans, and the E-value that the ranking uses, held-out when that test was
    // made and fitted otherwise. The first match is taken as the best one, so this relies on
    // m.matches being sorted.
    out += "<tr data-consensus=\"" + esc(m.consensus) + "\" data-evalue=\"" +
           (heldout ? motifexport::significance(h.evalue, h.log10e) : motifexport::significance(m.evalue, m.log10e)) +
           "\"><td class=\"num\">" + std::to_string(m.erank) + "</td><td class=\"opt\">" +
           logo(motifexport::motifprofile(m), "logo-thumb") + "</td><td><a class=\"oligo\" href=\"#" + anchor + "\">" +
           shownas(m) + "</a>" + (m.dyad ? " <small>dyad</small>" : "") + "</td><td class=\"opt\">" +
           std::to_string(m.consensus.size()) + ", " + std::to_string(m.errors) + values +
           "</td><td class=\"factor\">" +
           (m.matches.empty() ? std::string("\u2014")
                              : std::string(weakmatch(m.matches[0]) ? "<span class=\"weakmatch\">" : "<span>") +
                                    esc(m.matches[0].name) + " <small>(" + esc(m.matches[0].id) + ", " +
                                    mokaru::formatted("%.2f", m.matches[0].similarity) + ")</small>" +
                                    (weakmatch(m.matches[0]) ? " <small>weak match</small>" : "") + "</span>") +
           "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
  // The legend explains the columns just written, so it branches on the same two flags as the
  // heading row. The limits for a weak match are printed from the constants, which keeps the text
  // in step when they change.
  if (families)
    out += std::string("<p class=\"legend\"><b>Rank</b>: ") + (heldout ? "by held-out E-value" : "by E-value") +
           ". <b>Logo</b>: the family's matrix, refined on the input "
           "from its best advised motif (letter height in bits). <b>W, e</b>: its width, and the mismatches of the "
           "run that found the seed. " +
           std::string(heldout ? "<b>Sites</b>: sequences holding a window of p-value 1e-4 or less for the refined "
                                 "matrix, in the input against the control. <b>Fitted E</b>: the one-sided Fisher "
                                 "p-value of those counts times the families, on the input the matrix was fitted to "
                                 "(it does not tell a site from chance). <b>Held out</b>: the held-out sequences "
                                 "holding a site of the matrix found without them, against their shuffles. "
                                 "<b>Held-out E</b>: the same test on sequences that took no part in finding the "
                                 "matrix (see Held-out test above): the one to act on. "
                               : "<b>Score</b>: the seed's value in that run's list. <b>Strong sites</b>: sequences "
                                 "holding a window of p-value 1e-4 or less for the refined matrix, in the input "
                                 "against the control. <b>E-value</b>: the one-sided Fisher p-value of those two "
                                 "counts times the families. ") +
           "<b>Best known factor</b>: the closest JASPAR matrix to the refined one (ID, column similarity from "
           "\u22121 to 1); a match of similarity below " + mokaru::formatted("%.2f", strongsimilarity) + " or p-value above " +
           mokaru::formatted("%.2f", strongpvalue) + " is shown as weak. Narrow screens show Rank, Consensus, E-value and "
           "factor.</p>\n";
  else
  out += "<p class=\"legend\"><b>Rank</b>: by E-value over all lengths. <b>Logo</b>: the motif's matrix "
         "(letter height in bits). <b>W, e</b>: its length and the mismatches the run that found it allowed. "
         "<b>Score</b>: its value in that run's list, its over-representation against the background "
         "(larger is stronger). <b>Strong sites</b>: sequences holding a site that matches its matrix at 90 % "
         "or more, in the input against the control. <b>E-value</b>: the one-sided Fisher p-value of those two "
         "counts times the motifs tested. <b>Best known factor</b>: the closest JASPAR matrix (ID, column "
         "similarity from \u22121 to 1); a match of similarity below " + mokaru::formatted("%.2f", strongsimilarity) +
         " or p-value above " + mokaru::formatted("%.2f", strongpvalue) + " is shown as weak. Narrow screens show Rank, "
         "Consensus, E-value and factor.</p>\n";
  // The empty list has to be tested first: with no motifs, `hidden` and the size are both 0, and
  // the second condition would report a failed held-out test for motifs that never existed.
  if (r.motifs.empty()) out += "<p>The analysis advised no motif.</p>\n";
  else if (hidden == static_cast<std::ptrdiff_t>(r.motifs.size()))
    out += "<p>No motif family is significant in the held-out test: their sites are no more frequent in sequences "
           "that took no part in finding them than chance makes them.</p>\n";

  return out;
}

// A row's known factors drawn aligned under it, its matrix and its sites.
std::string familydetails(const motifexport::exportresult& r, const pageview& v, const motifexport::familyrow& m,
                          const motifexport::profile& p) {
  const std::string& base = v.base;
  const long shortest = v.shortest, longest = v.longest;
  std::string out;
  // Closes the paragraph of linked motifs that familysection leaves open. The section element it
  // opened is closed at the end of this function, so neither function gives complete markup alone.
  out += "</p>\n<h3>Known factors</h3>\n";
  // The surrounding div is opened only when there are matches, and the test after the loop closes
  // it under the same condition.
  if (m.matches.empty()) out += "<p>No matrix to compare with.</p>\n";
  else out += "<div class=\"matches\">";
  for (const motifexport::factormatch& f : m.matches) {
    // The factor drawn under the motif so that aligned columns stand one
    // above the other: the factor's column `offset` faces the motif's first.
    const int queryat = std::max(0, f.offset), factorat = std::max(0, -f.offset);
    // Both logos are given this many columns, since different totals would scale them differently
    // and the columns would no longer face each other. For a motif of 8 and a factor of 12
    // columns, offset 3 gives max(3 + 8, 12) = 12, and offset -3 gives max(8, 3 + 12) = 15.
    const int width = std::max(queryat + static_cast<int>(p.size()),
                               factorat + static_cast<int>(f.columns.size()));
    out += std::string("<div class=\"match") + (weakmatch(f) ? " weakmatch" : "") + "\"><p><b>" + esc(f.name) +
           "</b> " + esc(f.id) + " \u2014 similarity " + mokaru::formatted("%.2f", f.similarity) + ", p = " +
           mokaru::formatted("%.2g", f.pvalue) + ", strand " + f.strand + ", offset " + std::to_string(f.offset) +
           (weakmatch(f) ? " \u2014 <b>weak match</b>" : "") + "</p><p class=\"legend\">this motif</p>" +
           logo(p, "logo-query", queryat, width) + "<p class=\"legend\">" + esc(f.name) + " (" + esc(f.id) +
           "), aligned below it</p>" + logo(f.columns, "logo-factor", factorat, width) + "</div>";
  }
  if (!m.matches.empty()) out += "</div>\n";
  out += std::string("<h3>Refined matrix (probabilities)</h3>\n") +
         "<div class=\"tablewrap\"><table class=\"counts\"><thead><tr><th>Pos</th>"
         "<th class=\"num bA\">A</th><th class=\"num bC\">C</th><th class=\"num bG\">G</th>"
         "<th class=\"num bT\">T</th></tr></thead><tbody>";
  for (std::size_t j = 0; j < m.probabilities.size(); ++j) {
    out += "<tr><td>" + std::to_string(j + 1) + "</td>";
    for (int b = 0; b < 4; ++b) out += "<td class=\"num\">" + mokaru::formatted("%.2f", m.probabilities[j][b]) + "</td>";
    out += "</tr>";
  }
  // Worked out once for both uses: the number of sequences in the text and the lanes of the map.
  const std::vector<int> holding = bysite(r, m);
  const std::size_t holders = holding.size();
  // The same limit as in sitemap, so that the text tells what is drawn: 120 holders are announced
  // as the 40 with the best sites, while 25 are all drawn and the remark is left out.
  const std::size_t drawn = std::min<std::size_t>(holders, maplanes);
  out += "</tbody></table></div>\n<h3>Where the sites lie</h3>\n" + positionhistogram(r, m, shortest, longest) +
         "\n<h3>Sites</h3>\n<p class=\"legend\">" + std::to_string(m.sites.size()) +
         (r.allsites ? " sites of p-value 1e-4 or less in "
                     : " sites, the best of each sequence the refined matrix gives one (posterior above 0.5), in ") +
         std::to_string(holders) + " sequences" +
         (drawn < holders ? "; the map draws the " + std::to_string(drawn) + " sequences with the best sites" : "") +
         ", every site is in <a href=\"" + href(base + ".sites.bed") + "\">" + esc(base + ".sites.bed") +
         "</a>. Above the line on the + strand, below it on the \u2212 "
         "strand; " +
         "filled marks have a p-value of 1e-4 or less, open marks more." +
         "</p>\n" + sitemap(r, m, holding) +
         "\n</section>\n";
  return out;
}

// A row's section: its name, what it is, its logos and the motifs it holds.
std::string familysection(const motifexport::exportresult& r, const pageview& v, const motifexport::familyrow& m) {
  std::string out;
  const auto p = motifexport::motifprofile(m);
  out += "<section class=\"motif\" id=\"motif-" + std::to_string(m.erank) + "\">\n<h2>" +
         std::to_string(m.erank) + ". <span class=\"oligo\">" + shownas(m) + "</span>" +
         (m.dyad ? " <small>spaced dyad</small>" : "") + "</h2>\n";
  // The background score has meaning for dyads alone, and each use of it on this page comes after
  // such a test. It brings the two words, the spacer and the numbers of sequences found and
  // expected.
  if (m.dyad) {
    const dyads::dyadscore& d = m.background;
    out += "<p class=\"meta\">Two words of " + std::to_string(d.key.word) + " letters with " +
           std::to_string(d.key.spacer) + " free letters between them (" + esc(dyads::orientation(d.key)) +
           "), found by the dyad search (rank " + std::to_string(m.rank) + "): in " +
           std::to_string(d.sequences) + " of " + std::to_string(r.searchedsequences) +
           " sequences where the background expects " + mokaru::formatted("%.2g", d.expectedsequences) + "; E = " +
           esc(motifexport::logvalue(d.log10e)) + " against the background. The logo leaves the spacer "
           "blank.</p>\n";
  }
  // One running sentence, in which the held-out and the centrality results are clauses that start
  // with a semicolon and appear only if this row was tested. The flag asked here is the row's own,
  // not the one for the whole analysis that decides the table's columns.
  out += "<p class=\"meta\">Refined from <span class=\"oligo\">" + coloured(motifexport::seedof(r, m).consensus) + "</span>; " +
         "width " + std::to_string(m.consensus.size()) + ", " +
         std::to_string(m.errors) + (m.errors == 1 ? " mismatch; " : " mismatches; ") + (m.dyad ? "dyad score " : "run score ") +
         mokaru::formatted("%.2f", m.score) + " (rank " + std::to_string(m.rank) + "); " +
         "sites of p-value 1e-4 or less in " + std::to_string(m.strong) +
         " of " +
         std::to_string(r.names.size()) + " sequences against " + std::to_string(m.controlstrong) +
         " of " + std::to_string(r.controlsequences) +
         " in the control; p = " +
         motifexport::significance(m.pvalue, m.log10p, "%.2g", 2) + ", E = " +
         motifexport::significance(m.evalue, m.log10e, "%.2g", 2) +
         (m.heldout.tested ? "; held out: sites in " + std::to_string(m.heldout.holding) + " of " +
                                 std::to_string(m.heldout.sequences) + " sequences against " +
                                 std::to_string(m.heldout.shuffledholding) + " of " +
                                 std::to_string(m.heldout.shuffled) + " shuffles" +
                                 (m.heldout.twocontrols ? " and " + std::to_string(m.heldout.controlholding) +
                                                              " of " + std::to_string(m.heldout.controls) +
                                                              " control sequences"
                                                        : std::string()) +
                                 ", E = " + motifexport::significance(m.heldout.evalue, m.heldout.log10e, "%.2g", 2)
                           : std::string()) +
         (m.centred.tested ? "; its best sites in the central " + std::to_string(m.centred.window) + " bases: " +
                                 std::to_string(m.centred.central) + " of " + std::to_string(m.centred.sites) +
                                 ", centrality p = " + esc(motifexport::logvalue(m.centred.log10p))
                           : std::string()) +
         ".</p>\n";
  // The profile is drawn as found and as its reverse complement, because a site on the other
  // strand reads that way and a reader may know the motif in either form.
  out += "<div class=\"logos\"><figure>" + logo(p, "logo") + "<figcaption>" + esc(m.consensus) +
         "</figcaption></figure><figure>" + logo(motifexport::reversecomplement(p), "logo-rc") +
         "<figcaption>reverse complement " + esc(oligoscan::revpattern(m.consensus)) +
         "</figcaption></figure></div>\n";
  // This paragraph stays open after the list, since the text of familydetails begins with its
  // closing tag.
  out += "<h3>Other advised motifs of the family</h3>\n<p>";
  if (m.linked.empty()) out += "none";
  for (std::size_t k = 0; k < m.linked.size(); ++k)
    out += (k ? ", " : "") + std::string("<span class=\"oligo\">") + coloured(m.linked[k]) + "</span>";
  out += familydetails(r, v, m, p);
  return out;
}

// Where the best sites of the first significant known factors lie.
std::string knownsites(const motifexport::exportresult& r, const pageview& v, const std::vector<std::size_t>& rows,
                       std::size_t shown) {
  const long shortest = v.shortest, longest = v.longest;
  std::string out;
  // The drawings rest on each factor's best sites, which are used only when centrality was looked
  // at.
  if (r.centred) {
    // Where the best sites of the first significant ones lie.
    for (std::size_t n = 0; n < shown && n < 5; ++n) {
      const motifexport::knownresult& x = r.known[rows[n]];
      // The limit of five counts the rows looked at and not the drawings made, so a row that is
      // not significant takes up one of the five places.
      if (!motifexport::significant(x)) continue;
      motifexport::advisedmotif view;
      // positionhistogram takes a motif, but of the motif itself it uses only the sites and the
      // length of the consensus. A string of N as long as the matrix therefore gives the right
      // site centres.
      view.consensus = std::string(x.columns.size(), 'N');
      // bestof and beststarts run in parallel, one sequence and its start at each index. Starts
      // are 0-based and a site's position is 1-based: start 44 becomes 45, and with width 12 the
      // centre is 45 - 1 + 6 = 50. The histogram does not read the strand, the percentage or the
      // strong flag, so fixed values do.
      for (std::size_t q = 0; q < x.bestof.size(); ++q)
        view.sites.push_back({x.bestof[q], x.beststarts[q] + 1, false, 100.0, true});
      out += "<h3>" + esc(x.name) + " (" + esc(x.id) + "): best sites</h3>\n" +
             positionhistogram(r, view, shortest, longest) + "\n";
    }
  }
  return out;
}

// The known factors enriched, one row per cluster.
std::string knowntable(const motifexport::exportresult& r, const pageview& v) {
  const std::string& base = v.base;
  std::string out;
  // The significant known factors, at least the first ten and at most
  // fifty (a ChIP set makes hundreds significant, and the page would
  // weigh megabytes); the table beside the page holds every one.
  constexpr std::size_t mostrows = 50;
  // One row per cluster of matrices that describe one site: its best
  // member, the cluster's other members of the shown ones beside it.
  const bool clustered = r.clusterof.size() >= r.known.size() && !r.known.empty();
  // Indices into r.known, one for each row of the table. They are kept as indices because both the
  // printed rank and the cluster are looked up from them later.
  std::vector<std::size_t> rows;
  std::map<int, std::vector<std::string>> others;  // by cluster
  // Counts the leading factors that may be shown and stops at the first that may not, so a later
  // one would not be reached: this relies on r.known being in rank order.
  std::size_t shownable = 0;
  while (shownable < r.known.size() && motifexport::shownknown(r.known[shownable], shownable)) ++shownable;
  for (std::size_t k = 0; k < shownable; ++k) {
    // The cluster is looked up by the matrix's own index, not by its rank k. Without clusters
    // every factor gets a key of its own, -1, -2, -3 and so on, so no two are joined.
    const int c = clustered ? r.clusterof[r.known[k].index] : -1 - static_cast<int>(k);
    // The first factor of a cluster becomes its row, and an empty entry in `others` marks the
    // cluster as seen; each later one only adds its name there. Clusters 4, 7, 4 give the rows 0
    // and 1, with the third factor's name beside row 0. As the factors come best first, the row is
    // the cluster's best member.
    if (others.count(c)) others[c].push_back(r.known[k].name);
    else others[c], rows.push_back(k);
  }
  // Taken before the list is cut to 50, because the legend says how many rows there would be in
  // all.
  const std::size_t clusterrows = rows.size();
  if (rows.size() > mostrows) rows.resize(mostrows);
  const std::size_t shown = rows.size();
  // The shares in the table are divided by these two; at least 1 makes an empty set come out as 0
  // % and not as a division by zero.
  const double n1 = static_cast<double>(std::max<std::size_t>(1, r.names.size()));
  const double n2 = static_cast<double>(std::max(1, r.knowncontrolsequences));
  out += "<h2 id=\"known\">Known factors enriched</h2>\n<p class=\"legend\">Every matrix of " + esc(r.matrixsource) +
         " scanned on the input and on " + std::to_string(r.knowncontrolsequences) +
         " control sequences: a sequence holds a site at p-value 1e-4 or less. <b>p</b>: one-sided Fisher test of "
         "the shares; <b>q</b>: Benjamini-Hochberg over the " + std::to_string(r.known.size()) + " matrices" +
         (r.centred ? "; <b>Central</b>: the binomial test of the best sites in the best central window (its width; each "
                      "sequence against its own length), corrected for the windows tried"
                    : "") +
         ". The significant ones (q below 0.05), at least the first ten" +
         (clustered ? ", one row per cluster of matrices that describe one site (its best member, the others "
                      "beside it)"
                    : std::string()) +
         (clusterrows > shown ? ", here the first " + std::to_string(shown) + " of " + std::to_string(clusterrows)
                              : std::string()) +
         "; all are in <a href=\"" + href(base + ".known.tsv") + "\">" + esc(base + ".known.tsv") +
         "</a>.</p>\n<div class=\"tablewrap\"><table id=\"knowntable\"><thead><tr><th class=\"num\">Rank</th>"
         "<th class=\"opt\">Logo</th><th class=\"factor\">Factor</th><th class=\"opt family\">Family, class</th>"
         "<th class=\"num\">Input</th><th class=\"num opt\">Control</th><th class=\"num opt\">Fold</th>"
         "<th class=\"num opt\">p</th><th class=\"num\">q</th>" +
         std::string(r.centred ? "<th class=\"num\">Central</th>" : "") + "</tr></thead>\n<tbody>\n";
  for (std::size_t k : rows) {
    const motifexport::knownresult& x = r.known[k];
    const bool significant = motifexport::significant(x);
    // The key must be formed just as in the loop that filled the map. With another key the
    // subscript would quietly add an empty entry, and the other members would be missing from the
    // row.
    const std::vector<std::string>& also = others[clustered ? r.clusterof[x.index] : -1 - static_cast<int>(k)];
    std::string alsotext;
    // Five names at most, then a count of the rest: eight others read as five names "and 3 more".
    // The text is still unescaped here and is escaped as a whole when it goes into the cell.
    for (std::size_t a = 0; a < also.size() && a < 5; ++a) alsotext += (a ? ", " : "") + also[a];
    if (also.size() > 5) alsotext += " and " + std::to_string(also.size() - 5) + " more";
    // The rank printed is the factor's place among all matrices, not the row's number, so it can
    // jump: if the first two matrices share a cluster, the rows begin with 1 and 3. Rows that are
    // not significant, shown to fill up the table, are greyed.
    out += std::string("<tr") + (significant ? "" : " class=\"weakmatch\"") + "><td class=\"num\">" +
           std::to_string(k + 1) + "</td><td class=\"opt\">" + logo(x.columns, "logo-thumb") + "</td><td class=\"factor\"><b>" +
           esc(x.name) + "</b> <small>" + esc(x.id) + "</small>" +
           (alsotext.empty() ? std::string() : "<br><small>also " + esc(alsotext) + "</small>") +
           "</td><td class=\"opt family\">" +
           esc(x.family.empty() ? x.tfclass : x.family + ", " + x.tfclass) + "</td><td class=\"num\">" +
           mokaru::formatted("%.1f", 100.0 * x.sequences / n1) + " %</td><td class=\"num opt\">" +
           mokaru::formatted("%.1f", 100.0 * x.controlsequences / n2) + " %</td><td class=\"num opt\">" + mokaru::formatted("%.2g", x.fold) +
           "</td><td class=\"num opt\">" + esc(motifexport::logvalue(x.log10p)) + "</td><td class=\"num\">" +
           esc(motifexport::logvalue(x.log10q)) + "</td>" +
           (r.centred ? "<td class=\"num\">" +
                            (x.centred.tested ? esc(motifexport::logvalue(x.centred.log10p)) + " <small>(" +
                                                    std::to_string(x.centred.window) + " b)</small>"
                                              : std::string("\u2014")) +
                            "</td>"
                      : std::string()) +
           "</tr>\n";
  }
  out += "</tbody></table></div>\n";
  out += knownsites(r, v, rows, shown);
  return out;
}

// The best spaced dyads.
std::string dyadtable(const motifexport::exportresult& r, const pageview& v) {
  const std::string& base = v.base;
  std::string out;
  out += "<h2 id=\"dyads\">Spaced dyads</h2>\n<p class=\"legend\">The best of the " +
         mokaru::formatted("%.0f", r.dyads.tested) + " dyads tested: two words of " + std::to_string(r.dyadsettings.minword) +
         " to " + std::to_string(r.dyadsettings.maxword) + " letters 0 to " +
         std::to_string(r.dyadsettings.maxspacer) + " free letters apart, " +
         std::to_string(r.dyadsettings.mismatches) + " mismatch" + (r.dyadsettings.mismatches == 1 ? "" : "es") +
         ". Expected: from the word probabilities of " + esc(r.dyadmodel) +
         ". E-value: the binomial tail of the sequences holding the dyad times the dyads tested. Those that "
         "join the motifs above are marked; every one is in <a href=\"" + href(base + ".dyads.tsv") + "\">" +
         esc(base + ".dyads.tsv") + "</a>.</p>\n<div class=\"tablewrap\"><table id=\"dyadtable\"><thead><tr>"
         "<th class=\"num\">Rank</th><th>Dyad</th><th class=\"opt\">Orientation</th>"
         "<th class=\"num\">Sequences</th><th class=\"num opt\">Expected</th><th class=\"num\">E-value</th>"
         "<th>In the motifs</th></tr></thead>\n<tbody>\n";
  // At most ten dyads, from the front of a list taken to be best first.
  for (std::size_t k = 0; k < r.dyads.best.size() && k < 10; ++k) {
    const dyads::dyadscore& d = r.dyads.best[k];
    const std::string l = dyads::label(d.key);
    // Stays 0 when no shown family holds the dyad, which the last column turns into a dash.
    int joined = 0;  // the family the dyad joined
    // Members are indices into r.members, and a dyad is recognised there by its key. Families left
    // off the page are passed over, because a link to one would lead nowhere. The inner k is a
    // member's index and hides the row number only within that loop.
    for (const motifexport::familyrow& m : r.motifs)
      for (int k : m.members)
        if (v.shown(m) && r.members[k].dyad && r.members[k].background.key == d.key) joined = m.erank;
    out += "<tr><td class=\"num\">" + std::to_string(k + 1) + "</td><td class=\"oligo\">" + esc(l) +
           "</td><td class=\"opt\">" + esc(dyads::orientation(d.key)) + "</td><td class=\"num\">" +
           std::to_string(d.sequences) + "</td><td class=\"num opt\">" + mokaru::formatted("%.2g", d.expectedsequences) +
           "</td><td class=\"num\">" + esc(motifexport::logvalue(d.log10e)) + "</td><td>" +
           (joined > 0 ? "<a href=\"#motif-" + std::to_string(joined) + "\">motif " + std::to_string(joined) + "</a>"
                       : std::string("\u2014")) +
           "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
  return out;
}

// The files of the analysis, and the end of the page.
std::string filelist(const motifexport::exportresult& r, const pageview& v) {
  const std::string& base = v.base;
  std::string out;
  out += "<h2 id=\"downloads\">Files</h2>\n<ul class=\"downloads\">";
  // The exports this analysis wrote, then the reports every run appends to:
  // how large they are, and a word before a link to an HTML report that a
  // browser opens slowly, if at all.
  for (const mokaru::analysisfile& f : mokaru::exportfiles) {
    // A suffix can be without a writer, and a writer can have nothing for this result; both are
    // skipped so that the list does not name a file this analysis did not make. The null test must
    // come first.
    const motifexport::exportwriter* writer = motifexport::writerof(f.suffix);
    if (writer == nullptr || !writer->present(r)) continue;
    out += "<li><a href=\"" + href(base + f.suffix) + "\">" + esc(base + f.suffix) + "</a> \u2014 " + f.holds + "</li>";
  }
  for (const auto& [suffix, label] : {std::pair<const char*, const char*>{".mok", "full report (text)"},
                                      std::pair<const char*, const char*>{".html", "full report (HTML)"}}) {
    std::string size;
    std::error_code ec;
    // The size is read with the folder in the path, though the link below uses the bare name.
    // Given an error code, file_size does not throw: for a file that cannot be read the size stays
    // empty, and the link is written without it.
    const auto bytes = std::filesystem::file_size(r.input + suffix, ec);
    if (!ec) {
      // Megabytes of a million bytes: 7340032 bytes are shown as 7.3 MB.
      size = mokaru::formatted("%.1f", static_cast<double>(bytes) / 1e6) + " MB";
      // The suffixes are C strings, so == would compare addresses and not letters. Only the HTML
      // report gets the warning, above 5 million bytes.
      if (std::strcmp(suffix, ".html") == 0 && bytes > 5000000)
        size += ": large for a browser, which may take minutes to open it; the text report holds the same";
    }
    out += "<li><a href=\"" + href(base + suffix) + "\">" + esc(base + suffix) + "</a> \u2014 " + label +
           (size.empty() ? "" : " <small>(" + esc(size) + ")</small>") + "</li>";
  }
  // Closes what pagehead opened, so nothing may be added to the page after this.
  out += "</ul>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace

// Gives the whole page as a string; the date comes from the caller, so this function does not read
// the clock. The disk is still read, for the sizes of the two full reports in the file list.
std::string summarypage(const motifexport::exportresult& r, const std::string& date) {
  const pageview v = viewof(r);
  std::string out = pagehead(r, v, date);
  out += answertable(r);
  out += familytable(r, v);
  // The same test as in the ranking table, so each row's link there finds its section. Adding a
  // section for a hidden row, or dropping one that is shown, would part the two.
  for (const motifexport::familyrow& m : r.motifs)
    if (v.shown(m)) out += familysection(r, v, m);
  // The heading written here has the id "known", to which the answer's rows without a family link.
  if (r.knowntested) out += knowntable(r, v);
  if (r.dyadsearched) out += dyadtable(r, v);
  out += filelist(r, v);
  return out;
}

// Uses the result's own date when it has one and the current time otherwise. The full reports
// should already be on disk when this runs, since their sizes are looked up while the text is
// being built. Whether the write succeeded is passed on to the caller.
bool writepage(const motifexport::exportresult& r, std::FILE* err) {
  const std::string text = summarypage(r, r.date.empty() ? mokaru::utcnow() : r.date);
  return mokaru::writewhole(r.input + ".summary.html", text, err);
}

}  // namespace summary
