// The results page: logo heights against the information content of the
// matrix, and the page of a shipped example rendered in headless Chromium
// (its table against the TSV, one logo per motif, one site mark per BED
// line, nothing fetched, nothing overflowing at 1,280 and 390 pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "summarypage.h"
#include "familyfixture.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Checks each drawn letter against a calculation made independently of the page code. The four
// columns cover a mixed one, a uniform one worth nothing, a certain one worth the full two bits
// and an even split worth one bit.
TEST(SummaryPage, LogoLettersAreScaledToTheirShareOfTheInformation) {
  const std::vector<std::array<double, 4>> profile = {
      {0.7, 0.1, 0.1, 0.1}, {0.25, 0.25, 0.25, 0.25}, {0, 0, 1, 0}, {0.5, 0, 0, 0.5}};
  // A column's information is 2 plus the sum of p × log2(p). For the first column that is 2 -
  // 0.360 - 0.997, about 0.643 bits. The third has zero probabilities, which must count as 0 and
  // not turn into NaN through log2(0).
  const double expected[] = {2 + 0.7 * std::log2(0.7) + 3 * 0.1 * std::log2(0.1), 0, 2, 1};
  for (std::size_t j = 0; j < profile.size(); ++j)
    EXPECT_NEAR(summary::information(profile[j]), expected[j], 1e-12) << j;
  const std::string svg = summary::logo(profile, "logo");
  // Every drawn letter: its bits are its probability times the column's
  // information, and its vertical scale is bits × 50 units / 100. (Read
  // with find, not <regex>, whose GCC 12 headers warn under the sanitizers.)
  auto between = [](const std::string& text, std::size_t& at, const std::string& before, const std::string& after) {
    // On success `at` moves past the closing marker, so successive calls walk forward through the
    // text. If `before` is not found, `at` stays put. If `after` is missing, `at` becomes npos,
    // which ends the loops below.
    const std::size_t from = text.find(before, at);
    if (from == std::string::npos) return std::string();
    const std::size_t start = from + before.size(), end = text.find(after, start);
    at = end == std::string::npos ? std::string::npos : end + after.size();
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
  };
  int columns = 0;
  // Each turn moves `at` twice: past the opening tag of the group, then past its "</g>". The empty
  // `before` in the second call matches right at `at`, so `body` is everything inside the group.
  for (std::size_t at = 0; at != std::string::npos && svg.find("<g class=\"column\"", at) != std::string::npos;
       ++columns) {
    const double ic = std::stod(between(svg, at, "<g class=\"column\" data-bits=\"", "\">"));
    EXPECT_NEAR(ic, expected[columns], 1e-6);
    const std::string body = between(svg, at, "", "</g>");
    double sum = 0;
    // The three reads share `in`, so they rely on the order of the attributes within a letter:
    // base, bits, then scale. An attribute that is not found gives an empty string, on which
    // std::stod throws, and the test fails.
    for (std::size_t in = 0; body.find("data-base=\"", in) != std::string::npos;) {
      // The position in "ACGT" is also the index into a profile column, so A is 0 and T is 3.
      const int base = static_cast<int>(std::string("ACGT").find(between(body, in, "data-base=\"", "\"")));
      const double bits = std::stod(between(body, in, " data-bits=\"", "\""));
      const double scale = std::stod(between(body, in, "scale(0.18 ", ")"));
      EXPECT_NEAR(bits, profile[columns][base] * expected[columns], 1e-6);
      // In the first column the A carries 0.7 × 0.643 = 0.450 bits and so is scaled by 0.225. The
      // certain G of the third column carries 2 bits and is scaled by 1.
      EXPECT_NEAR(scale, bits * 50 / 100, 1e-6);
      sum += bits;
    }
    // The tolerance is wider than for a single letter because the rounding of up to four printed
    // values adds up here.
    EXPECT_NEAR(sum, expected[columns], 1e-5);
  }
  // Without this count a logo with no columns would pass, since the loop would never run. It also
  // shows that the column without information keeps its place.
  EXPECT_EQ(columns, 4);
}

TEST(SummaryPage, AnAnalysisWithoutAdviceStillGivesAWholePage) {
  motifexport::exportresult r;
  // The name has a directory, a space, angle brackets and a quote, so it needs different treatment
  // in text and in a link. The directory is dropped in both. Text uses HTML entities, while the
  // href uses percent codes such as %20 for the space and %22 for the quote.
  r.input = "dir/a <b>\".fa";
  r.names = {"s1", "s2"};
  r.lengths = {10, 20};
  r.control = "none";
  r.matrixsource = "none found";
  const std::string page = summary::summarypage(r, "today");
  EXPECT_NE(page.find("<p>The analysis advised no motif.</p>"), std::string::npos);
  EXPECT_NE(page.find("Binding-site motifs of a &lt;b&gt;&quot;.fa"), std::string::npos);
  EXPECT_NE(page.find("href=\"a%20%3Cb%3E%22.fa.meme\""), std::string::npos);
  // The closing tag and its newline are exactly 8 characters, so this shows that the page was
  // written to its end.
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

// A ChIP-sized result: 5,000 peaks of 500 bases with long names, 15 motifs
// each with a site in every peak.
motifexport::exportresult chipresult() {
  motifexport::exportresult r;
  r.input = "peaks.fa";
  r.control = "shuffles";
  r.matrixsource = "JASPAR";
  for (int i = 0; i < 5000; ++i) {
    r.names.push_back("chr3_" + std::to_string(121848111 + 1000 * i) + "_" + std::to_string(121848611 + 1000 * i) +
                      "_peak" + std::to_string(i));
    r.lengths.push_back(500);
  }
  for (int k = 0; k < 15; ++k) {
    motifexport::advisedmotif m;
    m.consensus = "ATTTGCAT";
    m.counts.assign(8, {5, 1, 1, 5});
    m.total = 12;
    m.erank = m.advice = k + 1;
    for (int i = 0; i < 5000; ++i)
      m.sites.push_back({i, 1 + (i * 37 + k) % 300 + 100, i % 2 == 0, 86.0 + (i * 13 % 140) / 10.0, i % 3 == 0});
    motifexport::factormatch f;
    f.id = "MA0142.1";
    f.name = k == 0 ? "Pou5f1::Sox2" : "FakeFactor";
    f.similarity = k == 0 ? 0.93 : 0.65;
    f.pvalue = k == 0 ? 0.001 : 0.37;
    f.strand = '+';
    f.columns = motifexport::profile(8, {0.25, 0.25, 0.25, 0.25});
    m.matches.push_back(f);
    testsupport::addfamily(r, m);
  }
  return r;
}

TEST(SummaryPage, AChipSizedPageStaysSmallAndReadable) {
  motifexport::exportresult r = chipresult();
  // With every section: 450 significant known factors of long classes, the
  // sites' centrality, and a specified HTML report of 6 MB beside the page.
  tempdir dir;
  r.input = dir.file("peaks.fa");
  dir.write("peaks.fa.html", std::string(6000000, 'x'));
  r.knowntested = true;
  r.centred = true;
  r.knowncontrolsequences = 10000;
  for (int k = 0; k < 880; ++k) {
    motifexport::knownresult x;
    x.id = "MA" + std::to_string(1000 + k) + ".1";
    x.name = "FACTOR" + std::to_string(k);
    x.family = "Tryptophan cluster factors";
    x.tfclass = "Ets-related factors; Basic helix-loop-helix factors (bHLH)";
    x.columns = motifexport::profile(14, {0.7, 0.1, 0.1, 0.1});
    x.sequences = 4000 - k;
    x.controlsequences = 100 + k;
    x.log10p = -400.0 + k;
    x.log10q = k < 450 ? -5.0 : 0.0;
    for (int i = 0; i < 4000; ++i) {
      x.bestof.push_back(i);
      x.beststarts.push_back(240 + i % 20);
    }
    x.centred.tested = true;
    x.centred.window = 20;
    x.centred.log10p = -300;
    r.known.push_back(x);
  }
  const std::string page = summary::summarypage(r, "today");
  EXPECT_LT(page.size(), 2000000u) << page.size();
  const std::size_t table = page.find("<table id=\"knowntable\">");
  ASSERT_NE(table, std::string::npos);
  const std::string known = page.substr(table, page.find("</table>", table) - table);
  std::size_t rows = 0;
  for (std::size_t at = known.find("<tr"); at != std::string::npos; at = known.find("<tr", at + 1)) ++rows;
  EXPECT_EQ(rows, 1u + 50u);  // the head, then the first 50
  EXPECT_NE(page.find("at least the first ten, here the first 50 of 450; all are in <a href=\"peaks.fa.known.tsv\">"),
            std::string::npos);
  // The specified report's size, and a word before its link.
  EXPECT_NE(page.find("full report (HTML) <small>(6.0 MB: large for a browser"), std::string::npos);
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  // A few dozen lanes a motif, the best sites first, a histogram a motif,
  // and the BED named for the rest.
  EXPECT_EQ(count("<line class=\"seqline\""), 15u * 40u);
  // (and one each for the first five significant known factors)
  EXPECT_EQ(count("<svg class=\"histogram\""), 15u + 5u);
  EXPECT_EQ(count("bases from the sequence centre"), 15u + 5u);
  EXPECT_NE(page.find("the map draws the 40 sequences with the best sites"), std::string::npos);
  EXPECT_NE(page.find("every site is in <a href=\"peaks.fa.sites.bed\">"), std::string::npos);
  // A long name is cut with an ellipsis, and whole in its tooltip.
  const std::size_t name = page.find("<text class=\"seqname\"");
  ASSERT_NE(name, std::string::npos);
  const std::size_t title = page.find("<title>", name) + 7, shown = page.find("</title>", title);
  const std::string whole = page.substr(title, shown - title);
  EXPECT_EQ(whole.rfind("chr3_", 0), 0u) << whole;
  EXPECT_EQ(page.substr(shown + 8, page.find("</text>", shown) - shown - 8), whole.substr(0, 21) + "\u2026");
  // A weak factor match says so; a strong one does not; a legend says what the columns mean.
  EXPECT_NE(page.find("FakeFactor <small>(MA0142.1, 0.65)</small> <small>weak match</small>"), std::string::npos);
  EXPECT_NE(page.find("Pou5f1::Sox2 <small>(MA0142.1, 0.93)</small></span>"), std::string::npos);
  EXPECT_NE(page.find("<b>W, e</b>: its width, and the mismatches of the run that found the seed"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"legend\">this motif</p>"), std::string::npos);
}

// Returns the first of the usual browser paths that exists. An empty string means there is none,
// and the rendering test then skips.
std::string browser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
    if (std::filesystem::exists(path)) return path;
  return "";
}

// A page that shows `page` in a frame `width` pixels wide (a browser window
// cannot be made narrower than about 500 pixels).
std::string framed(const tempdir& dir, const std::string& page, int width) {
  // The width is part of the name, so frames of different widths do not overwrite each other. The
  // frame refers to `page` by a relative address, so both must lie in `dir`.
  const std::string name = "frame-" + std::to_string(width) + ".html";
  dir.write(name, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}</style></head>"
                  "<body><iframe src=\"" + page + "\" style=\"border:0;width:" + std::to_string(width) +
                  "px;height:900px\"></iframe></body></html>");
  return dir.file(name);
}

// File access between files lets the probe write into the page that frames it, which Chromium
// otherwise blocks for file addresses. Hidden scrollbars keep a tall page from losing layout
// width. The window is wider than the widest frame, and the profile goes away with `dir`.
std::vector<std::string> browserargs(const tempdir& dir) {
  return {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
          "--disable-extensions", "--allow-file-access-from-files", "--user-data-dir=" + dir.file("profile"),
          "--window-size=1300,900", "--virtual-time-budget=5000"};
}

// Renders `page` in a frame of `width` pixels with a probe appended and
// returns what the probe found, as "key=value" lines.
std::string probe(const tempdir& dir, const std::string& page, int width) {
  std::string text = dir.read(page);
  const std::string script = R"(<script>
const out = [];
out.push('rows=' + [...document.querySelectorAll('#motifs tbody tr')].map(r => r.dataset.consensus + ':' + r.dataset.evalue).join(','));
out.push('logos=' + document.querySelectorAll('svg.logo').length);
out.push('sites=' + document.querySelectorAll('rect.site').length);
out.push('resources=' + performance.getEntriesByType('resource').length);
out.push('scroll=' + document.documentElement.scrollWidth + ' inner=' + window.innerWidth);
const wide = [...document.querySelectorAll('main > *, section.motif > *')].filter(e => e.getBoundingClientRect().right > window.innerWidth + 0.5);
out.push('wide=' + wide.map(e => e.tagName + '.' + e.className).join(','));
out.push('colours=' + ['A','C','G','T'].map(b => getComputedStyle(document.querySelector('.b' + b)).color).join(';'));
// The known table's cells that its frame cuts, or whose text overflows its cell.
const known = document.querySelector('#knowntable');
const frame = known ? known.parentElement.getBoundingClientRect() : null;
const cut = known ? [...known.querySelectorAll('th, td')].filter(c => c.offsetParent !== null &&
    (c.getBoundingClientRect().right > frame.right + 0.5 || c.scrollWidth > c.clientWidth + 1)) : [];
out.push('knowncells=' + (known ? known.querySelectorAll('td').length : 0));
out.push('knowncut=' + cut.map(c => c.textContent.trim()).slice(0, 5).join('|'));
parent.document.body.innerHTML = '<pre id="probe">' + out.join('\n') + '</pre>';
</script>)";
  text.insert(text.rfind("</body>"), script);
  dir.write("probe.html", text);
  std::vector<std::string> args = browserargs(dir);
  args.insert(args.end(), {"--dump-dom", "file://" + framed(dir, "probe.html", width)});
  auto r = testsupport::run(browser(), args, dir.path());
  const std::size_t start = r.out.find("<pre id=\"probe\">");
  if (start == std::string::npos) return "browser failed: " + r.err.substr(0, 2000);
  return r.out.substr(start + 16, r.out.find("</pre>", start) - start - 16);
}

// The key must start the line and be followed by "=", and everything after that first "=" is
// returned, so "scroll" gives "1280 inner=1280". A missing key and an empty value both give "".
std::string value(const std::string& lines, const std::string& key) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// WCAG contrast of an "rgb(r, g, b)" colour against white.
double contrast(const std::string& rgb) {
  int c[3];
  std::sscanf(rgb.c_str(), "rgb(%d, %d, %d)", &c[0], &c[1], &c[2]);
  double l[3];
  for (int k = 0; k < 3; ++k) {
    const double v = c[k] / 255.0;
    // Undoes the sRGB encoding, which is linear near black and a power curve above it, because
    // luminance is a weighted sum of linear light.
    l[k] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  const double luminance = 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  // White has luminance 1, hence 1.05 on top. Black gives 21, and the grey rgb(118, 118, 118)
  // gives about 4.54, just enough for the limit of 4.5 used below.
  return 1.05 / (luminance + 0.05);
}

TEST(SummaryPage, TheShippedExamplesPageRendersInABrowser) {
  tempdir dir;
  // Vertebrate matrices, whose classes are long, and their centrality: the
  // widest known table.
  auto r = testsupport::runshippedexample(dir, MOKARU_SOURCE_DIR, "MET_up800_noorf.fa",
                                          {"MOKARU_TAXON=vertebrates", "MOKARU_CENTRED=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = "MET_up800_noorf.fa.summary.html";
  ASSERT_TRUE(dir.exists(page));
  const std::string html = dir.read(page);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
  for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  for (const char* file : {".meme\"", ".transfac\"", ".motifs.tsv\"", ".motifs.json\"", ".sites.bed\"",
                           ".mok\"", ".html\""})
    EXPECT_NE(html.find(std::string("href=\"MET_up800_noorf.fa") + file), std::string::npos) << file;

  // What the page must show, from the files beside it.
  std::vector<std::string> rows;
  std::istringstream tsv(dir.read("MET_up800_noorf.fa.motifs.tsv"));
  for (std::string line; std::getline(tsv, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("erank", 0) == 0) continue;
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    char e[32];
    std::snprintf(e, sizeof e, "%.3g", std::stod(cells[13]));
    rows.push_back(cells[1] + ":" + e);
  }
  std::string expectedrows;
  for (const std::string& row : rows) expectedrows += (expectedrows.empty() ? "" : ",") + row;
  std::istringstream bed(dir.read("MET_up800_noorf.fa.sites.bed"));
  int bedlines = -1;  // the track line; the known clusters' sites have no site map
  for (std::string line; std::getline(bed, line);) bedlines += line.find("\tknown:") == std::string::npos;

  if (browser().empty()) GTEST_SKIP() << "no Chromium on this machine: the page was not rendered";
  std::filesystem::create_directories(MOKARU_ARTEFACTS);
  for (int width : {1280, 390}) {
    const std::string found = probe(dir, page, width);
    ASSERT_NE(value(found, "rows"), "") << found;
    EXPECT_EQ(value(found, "rows"), expectedrows) << width;
    EXPECT_EQ(value(found, "logos"), std::to_string(rows.size())) << width;
    EXPECT_EQ(value(found, "sites"), std::to_string(bedlines)) << width;
    EXPECT_EQ(value(found, "resources"), "0") << width;
    EXPECT_EQ(value(found, "scroll"), std::to_string(width) + " inner=" + std::to_string(width)) << found;
    EXPECT_EQ(value(found, "wide"), "") << width;
    // Every number of the known table whole and in view, at 1280 and at 390 pixels.
    EXPECT_NE(value(found, "knowncells"), "0") << found;
    EXPECT_EQ(value(found, "knowncut"), "") << width;
    std::istringstream colours(value(found, "colours"));
    for (std::string c; std::getline(colours, c, ';');) EXPECT_GE(contrast(c), 4.5) << c;
    // The first screen, kept as a test artefact.
    const std::string shot = std::string(MOKARU_ARTEFACTS) + "/summary-" + std::to_string(width) + ".png";
    std::vector<std::string> args = browserargs(dir);
    args.insert(args.end(), {"--screenshot=" + shot, "file://" + framed(dir, page, width)});
    testsupport::run(browser(), args, dir.path());
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
  }
}

}  // namespace
