// Background tables and the expected-frequency model, one strand and both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <functional>

#include "bothstrands.h"
#include "expectedfreq.h"
#include "freqtables.h"
#include "memorytables.h"
#include "primitives.h"
#include "referencemasks.h"
#include "referenceoligos.h"
#include "testsupport.h"

using namespace finder;
using testsupport::tempdir;

namespace {

// A constant count makes each fraction one over the number of records, 1/4096 in a 6-mer table.
long long one(int) { return 1; }
// Counts run from 1 to 11 and vary with the code, so a misplaced record shows up. None is 0,
// because a zero count makes a file unusable. Code 77 gives 1 + 0 + 9 % 5 = 5.
long long bycode(int code) { return 1 + code % 7 + (code >> 3) % 5; }

// What one load leaves behind. The organism is kept because readfreqs rewrites it in the settings
// it is given.
struct loadresult {
  int status;
  std::string err;
  freqtables t;
  std::string organism;
};

// Runs readfreqs on the test's own folder, with its messages sent to a temporary file and read
// back as text. The folder name needs its final slash, since file names are appended to it
// directly. Tables are returned on failure too, so a caller must look at the status first.
loadresult loadfrom(const tempdir& dir, const std::string& code, int winlen = 8, int verbose = 0) {
  runsettings s;
  s.organism = code;
  s.winlen = winlen;
  s.verbose = verbose;
  loadresult r;
  std::FILE* err = std::tmpfile();
  r.status = readfreqs(s, r.t, err, dir.path() + "/FreqFiles/");
  r.err = testsupport::capture(err);
  r.organism = s.organism;
  return r;
}

TEST(FreqFiles, LoadsCountsAsFractionsOfTheirTotal) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "HS", bycode, one);
  // The files are named HS and the code is given as hs, so the load succeeds only if the code is
  // upper-cased before the lookup. A window of 10 makes the loader derive the 10-mer table, and
  // verbose 1 brings out the progress line.
  loadresult r = loadfrom(dir, "hs", 10, 1);
  ASSERT_EQ(r.status, proceed) << r.err;
  EXPECT_EQ(r.err, "\nComputing frequencies...\n");
  EXPECT_EQ(r.organism, "HS");
  long long total = 0;
  for (int c = 0; c < eightmercount; ++c) total += bycode(c);
  // First, second, middle and last code. The comparison is exact because both sides are one
  // division of the same two integers, each small enough for a double to hold without rounding.
  for (int c : {0, 1, 77, 65535})
    EXPECT_EQ(r.t.eightmers[c], static_cast<double>(bycode(c)) / static_cast<double>(total));
  EXPECT_EQ(r.t.sixmers[4095], 1.0 / 4096);
  ASSERT_EQ(r.t.tenmers.size(), static_cast<std::size_t>(tenmercount));
}

TEST(FreqFiles, LayoutsShortFilesAndLargeTotals) {
  tempdir dir;
  // Several records per line, tabs and blank lines load like one per line.
  std::string packed = "\n\n";
  // Each record carries the label X, so the tables can agree only if a count is placed by its
  // position in the file and not by its label. Every third record ends with CRLF and a blank line,
  // the others with two blanks.
  for (int c = 0; c < eightmercount; ++c)
    packed += "X\t" + std::to_string(bycode(c)) + ((c % 3 == 2) ? "\r\n\n" : "  ");
  dir.write("FreqFiles/AA.8.freq", packed);
  dir.write("FreqFiles/AA.6.freq", testsupport::freqfile(6, one));
  testsupport::writefreqfiles(dir, "BB", bycode, one);
  loadresult a = loadfrom(dir, "AA"), b = loadfrom(dir, "BB");
  ASSERT_EQ(a.status, proceed) << a.err;
  EXPECT_EQ(a.t.eightmers, b.t.eightmers);
  EXPECT_TRUE(a.t.tenmers.empty());  // W = 8: no 10-mer table

  // Counts adding up past 2^31 - 1 load without overflow.
  dir.write("FreqFiles/DD.8.freq", testsupport::freqfile(8, [](int) { return 2000000000LL; }));
  dir.write("FreqFiles/DD.6.freq", testsupport::freqfile(6, one));
  loadresult d = loadfrom(dir, "DD");
  ASSERT_EQ(d.status, proceed) << d.err;
  // The total is 65536 * 2000000000, about 1.3e14: far past 32 bits but below 2^53, so it is exact
  // as a double and the quotient is exactly 1/65536.
  EXPECT_EQ(d.t.eightmers[123], 1.0 / 65536);
}

TEST(FreqFiles, RefusesMissingAndUnusableFiles) {
  tempdir dir;
  const std::string base = dir.path() + "/FreqFiles/";
  // With its 8-mer file in place and no 6-mer file, this code gets past the first lookup and fails
  // at the second.
  dir.write("FreqFiles/SIX.8.freq", testsupport::freqfile(8, one));
  dir.write("FreqFiles/ZERO.8.freq", testsupport::freqfile(8, [](int) { return 0LL; }));
  dir.write("FreqFiles/BAD.8.freq", "AAAAAAAA 3\nAAAAAAAC x\n");
  dir.write("FreqFiles/NEG.8.freq", "AAAAAAAA 3\nAAAAAAAC -2\n");
  // 2147483648 is 2^31, the smallest count that is refused.
  dir.write("FreqFiles/HUGE.8.freq", "AAAAAAAA 3\nAAAAAAAC 2147483648\n");
  dir.write("FreqFiles/CUT.8.freq", "AAAAAAAA 3\nAAAAAAAC\n");
  dir.write("FreqFiles/LONG.8.freq", testsupport::freqfile(8, one) + "EXTRA 1\n");
  dir.write("FreqFiles/EMPTY.8.freq", "");
  // One zero among good counts, and a 6-mer file one record short: either
  // would leave an oligo with expected frequency 0.
  dir.write("FreqFiles/ONEZERO.8.freq",
            testsupport::freqfile(8, [](int code) { return code == 300 ? 0LL : 5LL; }));
  const std::string six = testsupport::freqfile(6, one);
  dir.write("FreqFiles/SHORT.8.freq", testsupport::freqfile(8, one));
  // Cuts the last record off by its length, which relies on freqfile ending with exactly this
  // line. 4095 records remain.
  dir.write("FreqFiles/SHORT.6.freq", six.substr(0, six.size() - std::string("TTTTTT 1\n").size()));
  dir.write("FreqFiles/x/Y.8.freq", testsupport::freqfile(8, one));
  dir.write("FreqFiles/x/Y.6.freq", testsupport::freqfile(6, one));
  // Not regular files: a link to an endless device, a FIFO (whose opening
  // would wait for a writer), a folder; and a file larger than any table.
  std::filesystem::create_symlink("/dev/zero", base + "DEV.8.freq");
  ASSERT_EQ(mkfifo((base + "FIFO.8.freq").c_str(), 0600), 0);
  std::filesystem::create_directories(base + "DIR.8.freq");
  // The blanks alone number 4194304, the whole byte limit, so the two short records push the file
  // over it. The message is then about bytes and not about the missing records.
  dir.write("FreqFiles/BLANKS.8.freq", "AAAAAAAA 3\n" + std::string(65536 * 64, ' ') + "AAAAAAAC 1\n");
  // This file also exceeds the byte limit, yet the expected complaint is about the count, quoted
  // with 65 of its five million digits. An oversized word must be refused while it is read, and
  // the message must stay short.
  dir.write("FreqFiles/WORD.8.freq", "AAAAAAAA " + std::string(5000000, '7') + "\n");
  struct row {
    std::string code, message;
  };
  // Messages are compared whole, path included. Records are numbered from 1, so the zero at code
  // 300 is reported as record 301, and the path shows the upper-cased code, SIX for six.
  const row rows[] = {
      {"", "\nUndefined organism (must add -O)\n"},
      {"NONE", "\nCannot find frequency file " + base +
                   "NONE.8.freq\nWrong organism code, or the FreqFiles directory is not correctly "
                   "positioned\n"},
      {"six", "\nCannot find frequency file " + base + "SIX.6.freq\n"},
      // A code is a name: "/" is never looked up.
      {"x/y", "\nCannot find frequency file " + base +
                  "X/Y.8.freq\nWrong organism code, or the FreqFiles directory is not correctly "
                  "positioned\n"},
      {"ZERO", "\nFrequency file " + base + "ZERO.8.freq is not usable: the count of record 1 is 0\n"},
      {"ONEZERO",
       "\nFrequency file " + base + "ONEZERO.8.freq is not usable: the count of record 301 is 0\n"},
      {"EMPTY", "\nFrequency file " + base +
                    "EMPTY.8.freq is not usable: it holds 0 records where 65536 are needed\n"},
      {"SHORT", "\nFrequency file " + base +
                    "SHORT.6.freq is not usable: it holds 4095 records where 4096 are needed\n"},
      {"BAD", "\nFrequency file " + base +
                  "BAD.8.freq is not usable: the count \"x\" of record 2 is not a non-negative "
                  "integer below 2147483648\n"},
      {"NEG", "\nFrequency file " + base +
                  "NEG.8.freq is not usable: the count \"-2\" of record 2 is not a non-negative "
                  "integer below 2147483648\n"},
      {"HUGE", "\nFrequency file " + base +
                   "HUGE.8.freq is not usable: the count \"2147483648\" of record 2 is not a "
                   "non-negative integer below 2147483648\n"},
      {"CUT", "\nFrequency file " + base + "CUT.8.freq is not usable: record 2 has no count\n"},
      {"LONG", "\nFrequency file " + base +
                   "LONG.8.freq is not usable: it holds more than 65536 records\n"},
      {"DEV", "\nFrequency file " + base + "DEV.8.freq is not usable: it is not a regular file\n"},
      {"FIFO", "\nFrequency file " + base + "FIFO.8.freq is not usable: it is not a regular file\n"},
      {"DIR", "\nFrequency file " + base + "DIR.8.freq is not usable: it is not a regular file\n"},
      {"BLANKS", "\nFrequency file " + base +
                     "BLANKS.8.freq is not usable: it holds more than 4194304 bytes, more than a "
                     "table of 65536 records takes\n"},
      {"WORD", "\nFrequency file " + base + "WORD.8.freq is not usable: the count \"" +
                   std::string(65, '7') +
                   "\" of record 1 is not a non-negative integer below 2147483648\n"},
  };
  for (const row& r : rows) {
    loadresult l = loadfrom(dir, r.code);
    EXPECT_EQ(l.status, 1) << r.code;
    EXPECT_EQ(l.err, r.message) << r.code;
  }
}

using testsupport::skewedtables;
using testsupport::uniformtables;

// Two bits a letter, A C G T as 0 to 3, with the last letter in the lowest bits: decode(27, 4) is
// ACGT. This is the order of the tables, so a code can serve both as an index and as the source of
// its oligo.
std::string decode(unsigned code, int W) {
  std::string s(W, 'A');
  for (int k = 0; k < W; ++k) s[W - 1 - k] = "ACGT"[(code >> (2 * k)) & 3];
  return s;
}

// Both strings must have the same length; only the positions of a are visited.
int distance(const std::string& a, const std::string& b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
  return d;
}

// Multiplying before dividing keeps r a whole number at every step, since after step i it is the
// binomial of n - k + i over i. For 8 over 2 it goes 1, 7, 28; k = 0 gives 1.
double binomial(int n, int k) {
  double r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// The 12-mer probability worked out from its definition.
double p12direct(const freqtables& t, const std::string& y) {
  // The three 10-mers start at letters 0, 1 and 2 of y. Dividing the first by s1 gives the chance
  // of y's first letter before the nine that follow, and dividing the third by s2 that of its last
  // letter after the nine before it. The middle 10-mer supplies the ten letters between.
  auto p10 = [&](const std::string& s) { return t.tenmers[pattolong(s)]; };
  double s1 = 0, s2 = 0;
  for (char a : std::string("ACGT")) s1 += p10(a + y.substr(1, 9));
  for (char b : std::string("ACGT")) s2 += p10(y.substr(2, 9) + b);
  return p10(y.substr(0, 10)) / s1 * p10(y.substr(1, 10)) * (p10(y.substr(2, 10)) / s2);
}

// Every oligo within e mismatches of P, counted once for each mask that holds
// all of its mismatches (W = 6, 8, 10); for W = 12 the oligos at exactly e
// mismatches, plus binomial(12, e) P12(P) from e = 3 on. With `other`, oligos
// within e mismatches of it are left out.
double bruteforce(const freqtables& t, const std::string& P, int e, const std::string& other = "") {
  const int W = static_cast<int>(P.size());
  double sum = 0;
  // Walks all 4^W oligos, which is 16.7 million at W = 12, so tests should call it with few
  // 12-mers.
  for (unsigned code = 0; code < (1u << (2 * W)); ++code) {
    std::string o = decode(code, W);
    int d = distance(o, P);
    if (d > e || (!other.empty() && distance(o, other) <= e)) continue;
    if (W == 12) {
      if (d == e) sum += p12direct(t, o);
    } else {
      const double* table = W == 6 ? t.sixmers.data() : W == 8 ? t.eightmers.data() : t.tenmers.data();
      // A mask of e positions that holds the d mismatches picks its other e - d among the W - d
      // matching letters. With W = 8 and e = 2, an oligo at one mismatch counts 7 times and P
      // itself 28 times.
      sum += binomial(W - d, e - d) * table[code];
    }
  }
  // From e = 3 on the model adds the pattern once for each mask, and there are binomial(12, e)
  // masks.
  if (W == 12 && e >= 3) sum += binomial(12, e) * p12direct(t, P);
  return sum;
}

TEST(ExpectedFreq, UniformTablesGiveTheCountsOfTheirOligos) {
  const freqtables t = uniformtables();
  for (unsigned c : {0u, 12345u, 1048575u}) EXPECT_EQ(t.tenmers[c], std::pow(4.0, -10));
  EXPECT_EQ(exactfreqs(t, "ACGTTG", 0), std::pow(4.0, -6));
  // Six masks times four letters make 24, not the 19 distinct oligos, because the pattern itself
  // is counted in every mask. The lines below follow the same rule: masks times 4^e.
  EXPECT_EQ(exactfreqs(t, "ACGTTG", 1), 24 * std::pow(4.0, -6));
  EXPECT_EQ(exactfreqs(t, "ACGTTGCA", 1), 8 * 4 * std::pow(4.0, -8));
  EXPECT_EQ(exactfreqs(t, "ACGTTGCA", 2), 28 * 16 * std::pow(4.0, -8));
  EXPECT_EQ(exactfreqs(t, "ACGTTGCAAT", 3), 120 * 64 * std::pow(4.0, -10));
  // At W = 12 a free position takes only the three other letters: 12 * 3 = 36 and 66 * 9 = 594.
  // From e = 3 on each mask adds the pattern once more: 220 * 27 + 220 = 6160 and 495 * 81 + 495 =
  // 40590.
  const double twelve[] = {1, 36, 594, 6160, 40590};
  for (int e = 0; e <= 4; ++e)
    EXPECT_EQ(exactfreqs(t, "ACGTTGCAATGG", e), twelve[e] * std::pow(4.0, -12)) << e;
  EXPECT_EQ(tentotwelve(t, "TTTTTTTTTTTT"), std::pow(4.0, -12));
}

TEST(ExpectedFreq, SkewedTablesAgreeWithASumOverAllOligos) {
  const freqtables t = skewedtables();
  struct row {
    std::string P;
    int e;
  };
  for (const row& r : {row{"ACGTTG", 0}, row{"ACGTTG", 1}, row{"TTGACA", 1}, row{"ACGTTGCA", 1},
                       row{"GGGCATAT", 2}, row{"ACGTTGCAAT", 0}, row{"ACGTTGCAAT", 2},
                       row{"CATTTAGCGA", 3}}) {
    const double expected = bruteforce(t, r.P, r.e);
    // The tolerance is relative because the two sides add the same terms in different orders and
    // so round differently.
    EXPECT_NEAR(exactfreqs(t, r.P, r.e), expected, 1e-12 * expected) << r.P << " " << r.e;
  }
  for (const row& r : {row{"ACGTTGCAATGG", 0}, row{"ACGTTGCAATGG", 2}, row{"TATAAAGGCCTC", 4}}) {
    const double expected = bruteforce(t, r.P, r.e);
    EXPECT_NEAR(exactfreqs(t, r.P, r.e), expected, 1e-12 * expected) << r.P << " " << r.e;
  }
  // exactfreqs(P, 0) is the table entry itself, to the bit.
  EXPECT_EQ(exactfreqs(t, "GATTAC", 0), t.sixmers[pattolong("GATTAC")]);
  EXPECT_EQ(exactfreqs(t, "GATTACAG", 0), t.eightmers[pattolong("GATTACAG")]);
  EXPECT_EQ(exactfreqs(t, "GATTACAGGG", 0), t.tenmers[pattolong("GATTACAGGG")]);
}

TEST(ExpectedFreq, TenAndTwelveMerExtensionsNormalise) {
  const freqtables t = skewedtables();
  // A 10-mer entry from its definition.
  const std::string x = "GATTACAGTC";
  // Overlapping 8-mers extend to a 10-mer the way 10-mers extend to a 12-mer: s1 normalises the
  // first letter and s2 the last.
  auto p8 = [&](const std::string& s) { return t.eightmers[pattolong(s)]; };
  double s1 = 0, s2 = 0;
  for (char a : std::string("ACGT")) s1 += p8(a + x.substr(1, 7));
  for (char b : std::string("ACGT")) s2 += p8(x.substr(2, 7) + b);
  // The grouping of the factors is part of the check. Equality is exact, and multiplying in
  // another order could change the last bit.
  EXPECT_EQ(t.tenmers[pattolong(x)],
            (p8(x.substr(2, 8)) / s2) * ((p8(x.substr(0, 8)) / s1) * p8(x.substr(1, 8))));
  double total = 0;
  for (double v : t.tenmers) total += v;
  EXPECT_NEAR(total, 1.0, 1e-9);
  // The four 12-mers that differ in their first letter share S1, so their
  // left ratios sum to 1; with the last letter varied, the right ratios do.
  const std::string y = "CATTGACGTTAG";
  double firstsum = 0, lastsum = 0;
  auto p10 = [&](const std::string& s) { return t.tenmers[pattolong(s)]; };
  for (char a : std::string("ACGT")) {
    const std::string v = a + y.substr(1);
    // Divides out the middle 10-mer and the right ratio, whose sum the inner lambda computes. What
    // remains is the left ratio, and over the four first letters these add up to 1.
    firstsum += tentotwelve(t, v) / (p10(v.substr(1, 10)) * (p10(v.substr(2, 10)) /
                                                             [&] {
                                                               double s = 0;
                                                               for (char b : std::string("ACGT"))
                                                                 s += p10(v.substr(2, 9) + b);
                                                               return s;
                                                             }()));
    // The mirror case: the left ratio and the middle 10-mer are divided out, so the four right
    // ratios remain.
    const std::string w = y.substr(0, 11) + a;
    double s = 0;
    for (char b : std::string("ACGT")) s += p10(b + w.substr(1, 9));
    lastsum += tentotwelve(t, w) / ((p10(w.substr(0, 10)) / s) * p10(w.substr(1, 10)));
  }
  EXPECT_NEAR(firstsum, 1.0, 1e-12);
  EXPECT_NEAR(lastsum, 1.0, 1e-12);
  EXPECT_NEAR(tentotwelve(t, y), p12direct(t, y), 1e-12 * p12direct(t, y));
}

// The 12-mer probability as its definition orders the operations: each
// normalising sum starts with the 12-mer's own letter, then A, C, G, T.
double p12straightforward(const freqtables& t, const std::string& y) {
  // Unlike p12direct, this fixes the order of every addition and product, since its callers
  // compare to the bit. For a first letter G, s1 adds G, A, C, T in that order.
  auto p10 = [&](const std::string& s) { return t.tenmers[pattolong(s)]; };
  double s1 = p10(y.substr(0, 10));
  for (char a : std::string("ACGT"))
    if (a != y[0]) s1 += p10(a + y.substr(1, 9));
  double s2 = p10(y.substr(2, 10));
  for (char b : std::string("ACGT"))
    if (b != y[11]) s2 += p10(y.substr(2, 9) + b);
  const double left = p10(y.substr(0, 10)) / s1;
  const double right = p10(y.substr(2, 10)) / s2;
  return (left * p10(y.substr(1, 10))) * right;
}

TEST(ExpectedFreq, TabulatedRatiosGiveTheSameTwelveMerProbabilityToTheBit) {
  const freqtables t = skewedtables();
  for (unsigned i = 0; i < 20000; ++i) {
    // The product wraps modulo 2^32 and its low 24 bits are kept. The multiplier is odd, so
    // different i give different 12-mers, scattered over the whole range and the same in every
    // run.
    const std::string y = decode((i * 2654435761u) & 0xFFFFFFu, 12);
    ASSERT_EQ(tentotwelve(t, y), p12straightforward(t, y)) << y;
  }
}

// The model computed the plain way, string by string, in the stated order:
// masks in lexicographic order, each mask's sum from 0 in enumeration order,
// the mask sums added to the total in turn. `other` non-empty applies the
// both-strands exclusions.
double straightforward(const freqtables& t, const std::string& P, int e, const std::string& other) {
  const int W = static_cast<int>(P.size());
  const bool check = !other.empty();
  // A result of 1 from hamming is read as more than `limit` mismatches; oligos for which this is
  // false are left out.
  auto far = [&](const std::string& o, int limit) { return hamming(o, other, limit) == 1; };
  if (W == 12) {
    if (e == 0) return (check && P == other) ? 0.0 : p12straightforward(t, P);
    double total = 0.0;
    for (const std::vector<int>& pos : maskpositions(12, e)) {
      double sum = 0.0;
      // With an exclusion in force the pattern's own term enters at e = 2 as well, and it is added
      // without testing its distance to `other`.
      if (e >= 3 || (check && e == 2)) sum += p12straightforward(t, P);
      std::string o = P;
      // Recurses through the mask's positions, putting a different letter at each, and adds only
      // at the deepest level. Each mask thus offers 3^e oligos with exactly e mismatches.
      std::function<void(int)> level = [&](int l) {
        for (char c : std::string("ACGT")) {
          if (c == P[pos[l]]) continue;
          o[pos[l]] = c;
          if (l + 1 < e)
            level(l + 1);
          else if (!check || far(o, e))
            sum += p12straightforward(t, o);
        }
        o[pos[l]] = P[pos[l]];
      };
      level(0);
      total += sum;
    }
    return total;
  }
  const std::vector<double>& table = W == 6 ? t.sixmers : W == 8 ? t.eightmers : t.tenmers;
  // At e = 0 a 10-mer keeps its table entry even when it equals `other`; the other lengths give 0.
  if (e == 0) return (check && W != 10 && P == other) ? 0.0 : table[pattolong(P)];
  double total = 0.0;
  for (const std::vector<int>& pos : maskpositions(W, e)) {
    double sum = 0.0;
    // The base-4 digits of j fill the mask, the lowest digit at its last position, so oligos come
    // in ascending code order. For e = 2, j = 6 puts C at the first position and G at the second.
    // The pattern's own letters are included, unlike at W = 12.
    for (int j = 0; j < (1 << (2 * e)); ++j) {
      std::string o = P;
      for (int r = 0; r < e; ++r) o[pos[e - 1 - r]] = "ACGT"[(j >> (2 * r)) & 3];
      // W = 6 is exempt: its sums exclude nothing from e = 1 on.
      if (check && W != 6 && !far(o, e)) continue;
      sum += table[pattolong(o)];
    }
    total += sum;
  }
  return total;
}

TEST(ExpectedFreq, FastSumsEqualTheStraightforwardOnesToTheBit) {
  const freqtables t = skewedtables();
  // Indexed by W: the largest e tried for each length. Odd lengths are unused.
  const int maxe[13] = {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4};
  for (int W : {6, 8, 10, 12}) {
    for (unsigned i = 0; i < (W == 12 ? 6u : 40u); ++i) {
      const std::string P = decode((i * 2654435761u + 17) & ((1u << (2 * W)) - 1), W);
      const std::string R = reversepat(P);
      // A partner one letter away, to exercise the exclusions.
      std::string near = R;
      // Always changes the letter, so this partner is exactly one mismatch from R, at a position
      // that moves with i.
      near[i % W] = near[i % W] == 'A' ? 'C' : 'A';
      for (int e = 0; e <= maxe[W]; ++e) {
        ASSERT_EQ(exactfreqs(t, P, e), straightforward(t, P, e, "")) << P << " " << e;
        // R is summed without the oligos already within reach of P, so that no oligo counts for
        // both strands.
        ASSERT_EQ(exactfreqswithcheck(t, R, e, P), straightforward(t, R, e, P)) << P << " " << e;
        ASSERT_EQ(exactfreqswithcheck(t, R, e, near), straightforward(t, R, e, near)) << P << " " << e;
        ASSERT_EQ(exactfreqswithcheck(t, P, e, P), straightforward(t, P, e, P)) << P << " " << e;
      }
    }
  }
}

TEST(ExpectedFreq, MaskHelpersAndUncoveredPairs) {
  const freqtables t = skewedtables();
  EXPECT_EQ(maskpositions(8, 2).size(), 28u);
  EXPECT_EQ(maskpositions(8, 2)[0], (std::vector<int>{0, 1}));
  // Seven masks begin with position 0, {0, 1} to {0, 7}, so entry 7 is the first that begins with
  // position 1.
  EXPECT_EQ(maskpositions(8, 2)[7], (std::vector<int>{1, 2}));
  EXPECT_EQ(maskpositions(12, 4).size(), 495u);
  // One mask: the pattern's letters outside it, every letter at its free positions.
  double manual = 0;
  // Stars mark the free positions, here the second and seventh letters; blanks keep the pattern's
  // own.
  for (char a : std::string("ACGT"))
    for (char b : std::string("ACGT")) manual += t.eightmers[pattolong(std::string("A") + a + "GTAC" + b + "T")];
  EXPECT_NEAR(compfreqs(t, "ACGTACGT", " *    * ", 2), manual, 1e-15);
  EXPECT_EQ(compfreqs(t, "ACGTAC", "*       ", 1), 0.0);
  // Four free positions (more than the model asks for) sum all 256 oligos.
  double all = 0;
  // Clearing the low eight bits drops the last four letters, and j then runs through every filling
  // of them.
  for (unsigned j = 0; j < 256; ++j) all += t.eightmers[(pattolong("ACGTACGT") & ~0xFFu) | j];
  EXPECT_NEAR(compfreqs(t, "ACGTACGT", "    ****", 4), all, 1e-15);
  EXPECT_NEAR(compsix(t, "ACGTAC", "     *  ", 1),
              t.sixmers[pattolong("ACGTAA")] + t.sixmers[pattolong("ACGTAC")] +
                  t.sixmers[pattolong("ACGTAG")] + t.sixmers[pattolong("ACGTAT")],
              1e-15);
  // newtwmers skips the pattern's own letter at every free position.
  const std::string P = "ACGTACGTACGT";
  double exact1 = 0;
  for (char a : std::string("CGT")) exact1 += tentotwelve(t, a + P.substr(1));
  EXPECT_NEAR(newtwmers(t, P, "*           ", 1), exact1, 1e-15);
  EXPECT_EQ(newtwmers(t, P, "            ", 0), tentotwelve(t, P));
  // Lengths outside the model and e above a length's limit return the marker `uncovered`, with or
  // without the exclusion.
  EXPECT_EQ(exactfreqs(t, "ACGTACGT", 3), uncovered);
  EXPECT_EQ(exactfreqs(t, "ACGTACGTAC", 4), uncovered);
  EXPECT_EQ(exactfreqs(t, "ACGTACG", 1), uncovered);
  EXPECT_EQ(exactfreqs(t, "ACGTAC", 2), uncovered);
  EXPECT_EQ(exactfreqswithcheck(t, "ACGTACGT", 3, "ACGTACGT"), uncovered);
  EXPECT_EQ(exactfreqswithcheck(t, "ACGTACGTAC", 4, "ACGTACGTAC"), uncovered);
  EXPECT_EQ(exactfreqswithcheck(t, "ACGTACGTACGTAC", 1, "ACGTACGTACGTAC"), uncovered);
}

TEST(BothStrands, AgreesWithASumThatLeavesOutTheMotifsNeighbours) {
  const freqtables t = skewedtables();
  struct row {
    std::string R, P;
    int e;
  };
  for (const row& r : {row{"GGGCATAT", "ATATGCCC", 1}, row{"GGGCATAT", "ATATGCCC", 2},
                       row{"GGGCATAT", "GGGCATTA", 2}, row{"ACGTTGCAAT", "ATTGCAACGT", 2},
                       row{"ACGTTGCAAT", "ACGATGCAAT", 3}, row{"ACGTTGCAAT", "ACGTTGCAAT", 1}}) {
    const double expected = bruteforce(t, r.R, r.e, r.P);
    // When both patterns are the same, every oligo is excluded and the expected sum is 0; the tiny
    // constant keeps the tolerance above zero.
    EXPECT_NEAR(exactfreqswithcheck(t, r.R, r.e, r.P), expected, 1e-12 * expected + 1e-300)
        << r.R << " " << r.P << " " << r.e;
  }
}

TEST(BothStrands, KeepsTheIrregularCasesOfTheModel) {
  const freqtables t = skewedtables();
  // `other` more than 2e mismatches away: nothing is excluded.
  EXPECT_EQ(exactfreqswithcheck(t, "AAAAAAAA", 2, "CCCCCAAA"), exactfreqs(t, "AAAAAAAA", 2));
  // Seven mismatches exceed 2 * 3, and by the triangle inequality no oligo can then lie within
  // three of both patterns.
  EXPECT_EQ(exactfreqswithcheck(t, "AAAAAAAAAA", 3, "CCCCCCCAAA"), exactfreqs(t, "AAAAAAAAAA", 3));
  EXPECT_EQ(exactfreqswithcheck(t, "AAAAAA", 0, "CCCCCC"), exactfreqs(t, "AAAAAA", 0));
  const std::string R12 = "AAAAAAAAAAAA", far12 = "CCCCCCCCCAAA";
  // e = 2 is left out here because the exclusion adds the pattern's term once for each of the 66
  // masks, even with a distant partner. The next check covers it.
  for (int e : {0, 1, 3, 4})
    EXPECT_EQ(exactfreqswithcheck(t, R12, e, far12), exactfreqs(t, R12, e)) << e;
  EXPECT_NEAR(exactfreqswithcheck(t, R12, 2, far12),
              exactfreqs(t, R12, 2) + 66 * tentotwelve(t, R12), 1e-12 * exactfreqs(t, R12, 2));
  // `other` equal to the pattern.
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTC", 0, "GAATTC"), 0.0);
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTCAT", 0, "GAATTCAT"), 0.0);
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTCATGC", 0, "GAATTCATGC"), exactfreqs(t, "GAATTCATGC", 0));
  EXPECT_EQ(exactfreqswithcheck(t, R12, 0, R12), 0.0);
  // At W = 6 and e = 1 nothing is excluded, even with identical patterns, while the longer lengths
  // below drop every oligo and give 0.
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTC", 1, "GAATTC"), exactfreqs(t, "GAATTC", 1));
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTCAT", 1, "GAATTCAT"), 0.0);
  EXPECT_EQ(exactfreqswithcheck(t, "GAATTCATGC", 1, "GAATTCATGC"), 0.0);
  EXPECT_EQ(exactfreqswithcheck(t, R12, 1, R12), 0.0);
  // All substituted oligos are excluded, so only the pattern's 66 unconditional terms are left.
  EXPECT_NEAR(exactfreqswithcheck(t, R12, 2, R12), 66 * tentotwelve(t, R12),
              1e-12 * tentotwelve(t, R12));
  // R two mismatches from P: only the two oligos that take P's letter at one
  // of them are left out of R's one-mismatch sum.
  const std::string R = "ACGTACGT", P = "ACCTACGA";
  // Each of the two has one mismatch with R, so just one mask holds it and it is subtracted once.
  // R itself is two mismatches from P and stays in the sum.
  const double dropped = t.eightmers[pattolong("ACCTACGT")] + t.eightmers[pattolong("ACGTACGA")];
  EXPECT_NEAR(exactfreqswithcheck(t, R, 1, P), exactfreqs(t, R, 1) - dropped,
              1e-15);
}

}  // namespace
