// The dyad search: its counts against a counter that compares strings, its
// tail against exact sums, its pruning and threads against the plain run,
// a planted CGG-N11-CCG found with its spacer, nothing on unplanted input,
// and mokaru --dyads end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "binomialtail.h"
#include "dyadsearch.h"
#include "freqfile.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Draws sequences from fixed seeds, runs them through the dyad search and compares the results
// with slow recomputations from strings and sums, so a failing case repeats on the next run. The
// yeast 6-mer counts serve twice: promoters draws its letters from them and modelfromsixmers turns
// them into the search's word model, so unplanted input follows the background it is scored
// against. The last test runs the built program in temporary directories, with its frequency and
// motif files taken from under sourcedir.
const std::string sourcedir = MOKARU_SOURCE_DIR;

// Returns 4^6 = 4096 counts, indexed by the six letters at two bits each. EXPECT is used because
// ASSERT needs a function returning void; a failed read marks the test as failed but still returns
// whatever counts holds.
std::vector<double> yeastsixmers() {
  std::vector<double> counts;
  long long total = 0;
  EXPECT_TRUE(mokaru::readfreqfile(sourcedir + "/FreqFiles/SC.6.freq", 4096, counts, total).ok());
  return counts;
}

// Promoter-like sequences: an order-5 Markov chain of the yeast 6-mer counts.
class promoters {
 public:
  // next() and below() take from one generator, so the seed and the order of calls together fix
  // every sequence; an extra call anywhere changes all that follow.
  explicit promoters(std::uint64_t seed) : counts_(yeastsixmers()), random_(seed) {}
  // The six letters of the first context are always written, so a length below 6 still gives six
  // letters.
  std::string next(int length) {
    std::string s;
    unsigned context = static_cast<unsigned>(draw(0, 4096));  // the first six letters
    // The first letter sits in the highest two bits, with A, C, G, T as 0 to 3: context 27 spells
    // AAACGT.
    for (int j = 5; j >= 0; --j) s += "ACGT"[(context >> (2 * j)) & 3u];
    while (static_cast<int>(s.size()) < length) {
      // Drops the oldest letter and leaves room for the next. From AAACGT (27) the base is 108,
      // and counts 108 to 111 are those of AACGTA to AACGTT, which weigh the four possible next
      // letters.
      const unsigned base = (context << 2) & 4095u;
      context = base + static_cast<unsigned>(draw(base, 4));
      s += "ACGT"[context & 3u];
    }
    return s;
  }
  std::uint64_t below(std::uint64_t n) { return random_() % n; }

 private:
  // An index in [from, from + n) drawn by the counts there.
  std::uint64_t draw(unsigned from, unsigned n) {
    // One is added to every count, so a word never seen can still be drawn and the total is above
    // zero.
    double total = 0;
    for (unsigned k = 0; k < n; ++k) total += counts_[from + k] + 1;
    // The top 53 bits of the draw, scaled by 2^-53, give a fraction in [0, 1) that a double holds
    // exactly.
    double u = static_cast<double>(random_() >> 11) * 0x1p-53 * total;
    // Walks down the weights until u falls below zero. Counts 0, 2, 1, 0 weigh 1, 3, 2, 1, total
    // 7; u = 3.5 goes to 2.5, then -0.5, and picks index 1. The last index is left out of the
    // loop, so a rounding remainder still ends on a valid one.
    for (unsigned k = 0; k + 1 < n; ++k) {
      u -= counts_[from + k] + 1;
      if (u < 0) return k;
    }
    return n - 1;
  }
  std::vector<double> counts_;
  std::mt19937_64 random_;
};

// The views point into the texts, which must outlive them. A temporary passed within the search
// call lasts until that call returns.
std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// Sequences of random letters with some n's and lower case, for the counts.
std::vector<std::string> noisy(std::uint64_t seed, int sequences) {
  std::mt19937_64 random(seed);
  std::vector<std::string> out;
  for (int i = 0; i < sequences; ++i) {
    std::string s;
    // Lengths run from 8 to 97, so the shortest sequences have no window at the wider spacers.
    const int length = 8 + static_cast<int>(random() % 90);
    for (int j = 0; j < length; ++j) {
      // Of 40 values, one gives n, three give lower-case c, g and t, 18 give A and nine each give
      // G and T. C appears only in lower case, so a counter that did not fold case would miss it.
      const int r = static_cast<int>(random() % 40);
      // A small alphabet makes dyads recur.
      s += r == 0 ? 'n' : r < 4 ? "acgt"[r] : "ACGT"[r % 2 == 0 ? 0 : 2 + (r % 4 == 1)];
    }
    out.push_back(s);
  }
  return out;
}

// Counts differing positions over the length of a; b must be at least as long.
int distance(const std::string& a, const std::string& b) {
  int d = 0;
  for (std::size_t j = 0; j < a.size(); ++j) d += a[j] != b[j];
  return d;
}

// The reverse complement. Only upper-case letters are complemented and others stay as they are, so
// callers raise the case first: AACN becomes NGTT.
std::string reversed(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return r;
}

struct referencecount {
  int sequences = 0;
  long long occurrences = 0;
};

// Every dyad's sequences and occurrences, string by string: a window holds
// the dyad when its words, read on a strand, are within the mismatches.
std::map<std::string, referencecount> referencecounts(const std::vector<std::string>& texts, int k, int maxspacer,
                                                      int mismatches, bool both) {
  std::map<std::string, referencecount> counts;
  const int words = 1 << (2 * k);
  for (int spacer = 0; spacer <= maxspacer; ++spacer) {
    // The words of every window, read on each strand.
    std::vector<std::vector<std::pair<std::string, std::string>>> windows(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string t = texts[i];
      for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The sum is kept on the left and in int, so a text shorter than the window simply gives no
      // windows.
      for (int at = 0; at + 2 * k + spacer <= static_cast<int>(t.size()); ++at) {
        const std::string window = t.substr(at, 2 * k + spacer);
        const std::string forward = window.substr(0, k) + window.substr(k + spacer);
        // The whole window is reversed before its ends are cut, which also swaps the words. With k
        // = 3 and spacer 1, AACTTGG reads AAC TGG forward and CCA GTT in reverse.
        const std::string back = reversed(window);
        windows[i].push_back({forward, back.substr(0, k) + back.substr(k + spacer)});
      }
    }
    for (int a = 0; a < words; ++a)
      for (int b = 0; b < words; ++b) {
        // The first word takes the high 2k bits of the code and the second the low 2k bits.
        const dyads::dyadkey key{k, spacer, static_cast<std::uint32_t>((a << (2 * k)) | b)};
        const std::string p = dyads::pattern(key);
        const std::string want = p.substr(0, k) + p.substr(k + spacer);
        referencecount c;
        for (const auto& sequence : windows) {
          bool held = false;
          for (const auto& [forward, reverse] : sequence) {
            // Only the words are tested, so an N in the spacer does no harm. Without this, a
            // mismatch allowance of one would accept an N as the mismatch. The reverse reading has
            // the same unknown letters, so one test serves both strands.
            if (forward.find_first_not_of("ACGT") != std::string::npos) continue;
            // A window that matches on both strands is one occurrence, as with a dyad that is its
            // own reverse complement.
            if (distance(forward, want) <= mismatches || (both && distance(reverse, want) <= mismatches)) {
              ++c.occurrences;
              held = true;
            }
          }
          c.sequences += held;
        }
        if (c.sequences > 0) counts[p] = c;
      }
  }
  return counts;
}

// Natural log of the chance of n or more successes in N trials of probability q, with 0 < q < 1.
// The terms are summed as plain doubles, so a tail below their range would give log(0); callers
// keep to cases that fit.
double referencetail(int n, int N, double q) {
  double sum = 0;
  for (int j = n; j <= N; ++j)
    sum += std::exp(std::lgamma(N + 1.0) - std::lgamma(j + 1.0) - std::lgamma(N - j + 1.0) + j * std::log(q) +
                    (N - j) * std::log1p(-q));
  return std::log(sum);
}

// Each row is parsed and then written back in every form. An inverted repeat's second word is the
// reverse complement of its first, so its reverse is the same pattern; a direct repeat has the
// same word twice.
TEST(Dyads, KeysReadAsPatternsLabelsAndOrientations) {
  struct row {
    const char* pattern;
    const char* label;
    const char* orientation;
    const char* reverse;
  };
  const row rows[] = {
      {"CGGNNNNNNNNNNNCCG", "CGG-N11-CCG", "inverted repeat", "CGGNNNNNNNNNNNCCG"},
      {"CGGNNNNNNCGG", "CGG-N6-CGG", "direct repeat", "CCGNNNNNNCCG"},
      {"TGANTCA", "TGA-N1-TCA", "inverted repeat", "TGANTCA"},
      {"AACTNNGTGG", "AACT-N2-GTGG", "pair", "CCACNNAGTT"},
      {"CACGTG", "CAC-N0-GTG", "inverted repeat", "CACGTG"},
  };
  for (const row& r : rows) {
    dyads::dyadkey d;
    ASSERT_TRUE(dyads::parsekey(r.pattern, d)) << r.pattern;
    EXPECT_EQ(dyads::pattern(d), r.pattern);
    EXPECT_EQ(dyads::label(d), r.label);
    EXPECT_EQ(dyads::orientation(d), r.orientation);
    EXPECT_EQ(dyads::pattern(dyads::reversekey(d)), r.reverse);
  }
  dyads::dyadkey d;
  // Each must be refused: an odd length without a gap, words of unequal length, a letter outside
  // the alphabet, a gap with no word before it, a broken gap, and two words of six letters.
  for (const char* bad : {"CGGCC", "CGGNNCC", "CGXNNCGG", "NNCGG", "CGGNCNCGG", "CGGCCGCGGCCG"})
    EXPECT_FALSE(dyads::parsekey(bad, d)) << bad;
}

TEST(Dyads, EveryCountAgreesWithAStringByStringCounter) {
  const std::vector<std::string> texts = noisy(7, 14);
  const dyads::wordmodel model = dyads::modelfromsixmers(yeastsixmers());
  for (const bool both : {false, true})
    for (const int mismatches : {0, 1}) {
      dyads::dyadsettings s;
      s.minword = s.maxword = 3;
      s.maxspacer = 5;
      s.mismatches = mismatches;
      s.bothstrands = both;
      // There are 4096 word pairs at each of 6 spacers, 24576 in all, so this limit cuts nothing.
      s.keep = 1 << 20;  // every dyad held by two sequences or more
      const auto found = dyads::searchdyads(views(texts), model, s, 3);
      const auto reference = referencecounts(texts, 3, 5, mismatches, both);
      std::size_t expected = 0;
      for (const auto& [p, c] : reference) {
        dyads::dyadkey d;
        ASSERT_TRUE(dyads::parsekey(p, d));
        // With both strands a dyad and its reverse are one, named by the smaller code.
        if (c.sequences >= 2 && (!both || dyads::reversekey(d).code >= d.code)) ++expected;
      }
      ASSERT_EQ(found.best.size(), expected) << both << mismatches;
      for (const dyads::dyadscore& x : found.best) {
        // at() throws on a dyad the reference does not have, so with the equal sizes above, the
        // two sets must match.
        const auto& c = reference.at(dyads::pattern(x.key));
        EXPECT_EQ(x.sequences, c.sequences) << dyads::label(x.key);
        EXPECT_EQ(x.occurrences, c.occurrences) << dyads::label(x.key);
      }
      // The hits listed for a dyad are its occurrences.
      const dyads::dyadscore& top = found.best.front();
      EXPECT_EQ(static_cast<long long>(dyads::finddyad(views(texts), top.key, mismatches, both).size()),
                top.occurrences);
    }
}

TEST(Dyads, TheTailIsExactInLogSpaceAndNeverMinusInfinity) {
  struct row {
    int n, N;
    double q;
  };
  // The tolerance grows with the size of the log. At n = 0 the tail is certain, so its log must be
  // 0.
  for (const row& r : {row{1, 1, 0.5}, row{4, 10, 0.3}, row{2, 10, 0.3}, row{30, 40, 0.02}, row{7, 500, 0.001},
                       row{0, 5, 0.1}})
    EXPECT_NEAR(mokaru::logbinomialtail(r.n, r.N, r.q), r.n == 0 ? 0.0 : referencetail(r.n, r.N, r.q),
                1e-9 * (1 + std::fabs(referencetail(std::max(r.n, 1), r.N, r.q))))
        << r.n << " " << r.N << " " << r.q;
  // Far below what a double holds: 5000 log(1e-3).
  EXPECT_NEAR(mokaru::logbinomialtail(5000, 5000, 1e-3), 5000 * std::log(1e-3), 1e-6);
  // Only finiteness is asked here, as the terms of the plain sum would all underflow to zero.
  EXPECT_TRUE(std::isfinite(mokaru::logbinomialtail(4000, 5000, 1e-9)));
}

TEST(Dyads, ScoresAgreeWithTheirDefinitionAndPruningAndThreadsChangeNothing) {
  promoters make(3);
  std::vector<std::string> texts;
  for (int i = 0; i < 30; ++i) texts.push_back(make.next(150 + static_cast<int>(make.below(200))));
  const dyads::wordmodel model = dyads::modelfromsixmers(yeastsixmers());
  dyads::dyadsettings all;
  all.bothstrands = true;
  all.minword = 3;
  all.maxword = 4;
  all.maxspacer = 8;
  // Far above the 314784 dyads tested, so this run keeps all that qualify and serves as the
  // unpruned reference.
  all.keep = 1 << 22;
  const auto everything = dyads::searchdyads(views(texts), model, all, 1);
  dyads::dyadsettings few = all;
  few.keep = 25;
  for (int threads : {1, 2, 5}) {
    const auto best = dyads::searchdyads(views(texts), model, few, threads);
    ASSERT_EQ(best.best.size(), 25u);
    for (std::size_t k = 0; k < best.best.size(); ++k) {
      EXPECT_TRUE(best.best[k].key == everything.best[k].key) << k << " at " << threads;
      // Exact equality is meant: neither the thread count nor the pruning may change even the last
      // bit of a score, nor the order of the dyads.
      EXPECT_EQ(best.best[k].log10p, everything.best[k].log10p);
      EXPECT_EQ(best.best[k].expectedsequences, everything.best[k].expectedsequences);
    }
  }
  // The first dyad's score from its definition: each sequence holds it with
  // probability 1 - (1 - r)^windows, r from the word probabilities on both
  // strands; the tail at the mean.
  const dyads::dyadscore& top = everything.best.front();
  const int k = top.key.word, bits = 2 * k;
  const dyads::dyadkey back = dyads::reversekey(top.key);
  auto probability = [&](const dyads::dyadkey& d) {
    return model.words[k][d.code >> bits] * model.words[k][d.code & ((1u << bits) - 1)];
  };
  // A dyad that is its own reverse complement is the same event on both strands, so its
  // probability is added once.
  const double r = probability(top.key) + (back.code != top.key.code ? probability(back) : 0.0);
  double sum = 0;
  // The exponent is the number of windows: 150 letters with words of 3 and spacer 8 give 150 - 6 -
  // 8 + 1 = 137.
  for (const std::string& t : texts) sum += 1 - std::pow(1 - r, static_cast<double>(t.size()) - 2 * k - top.key.spacer + 1);
  EXPECT_NEAR(top.expectedsequences, sum, 1e-9 * sum);
  EXPECT_NEAR(top.log10p * std::log(10.0), referencetail(top.sequences, 30, sum / 30), 1e-7);
  // Over both strands a dyad and its reverse are one test. Of the 4096 pairs of 3-letter words 64
  // are their own reverse, which leaves (4096 + 64) / 2 = 2080; words of 4 leave 32896, and each
  // counts at spacers 0 to 8.
  EXPECT_DOUBLE_EQ(everything.tested, ((4096.0 + 64) / 2 + (65536.0 + 256) / 2) * 9);
  EXPECT_NEAR(top.log10e, top.log10p + std::log10(everything.tested), 1e-12);
}

// 40 promoter-like sequences of 400 letters; with `planted`, every second
// holds CGG-N11-CCG (its spacer drawn at random) at a random place.
std::vector<std::string> plantedset(bool planted, std::uint64_t seed) {
  // Planting draws from the same generator, so the planted and unplanted sets of one seed share
  // only the background of their first sequence.
  promoters make(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    std::string s = make.next(400);
    if (planted && i % 2 == 0) {
      std::string site = "CGG" + make.next(11).substr(0, 11) + "CCG";
      // The site has 17 letters and the start is at most 382, so it fits inside and the sequence
      // stays 400 long.
      s.replace(make.below(400 - site.size()), site.size(), site);
    }
    texts.push_back(s);
  }
  return texts;
}

TEST(Dyads, APlantedCggN11CcgIsFirstWithItsSpacerAndUnplantedInputGivesNothing) {
  const dyads::wordmodel model = dyads::modelfromsixmers(yeastsixmers());
  dyads::dyadsettings s;
  s.bothstrands = true;
  for (std::uint64_t seed : {11u, 12u, 13u}) {
    const auto planted = dyads::searchdyads(views(plantedset(true, seed)), model, s, 2);
    ASSERT_FALSE(planted.best.empty());
    EXPECT_EQ(dyads::label(planted.best[0].key), "CGG-N11-CCG") << seed;
    // All 20 planted sequences must be counted; others may hold the dyad by chance.
    EXPECT_GE(planted.best[0].sequences, 20);
    EXPECT_LT(planted.best[0].log10e, -3.0) << seed;
    const auto unplanted = dyads::searchdyads(views(plantedset(false, seed)), model, s, 2);
    ASSERT_FALSE(unplanted.best.empty());
    // Above 0 means that more than one dyad this good is expected by chance among those tested.
    EXPECT_GT(unplanted.best[0].log10e, 0.0) << dyads::label(unplanted.best[0].key) << " " << seed;
  }
  // Words of 3 to 5 letters: the planted pair still leads, its words as planted or longer.
  s.maxword = 5;
  const auto wide = dyads::searchdyads(views(plantedset(true, 11)), model, s, 2);
  const std::string first = dyads::label(wide.best[0].key);
  EXPECT_NE(first.find("CGG"), std::string::npos) << first;
  // The planted site spans 3 + 11 + 3 = 17 letters. Longer words may reach into the gap, as words
  // of 4 with spacer 9 also span 17.
  EXPECT_EQ(2 * wide.best[0].key.word + wide.best[0].key.spacer >= 17, true) << first;
}

TEST(Dyads, MokaruDyadsAddsThePlantedSiteToTheMotifsAndLeavesTheReportsAsTheyAre) {
  tempdir with, without;
  std::string fasta;
  const auto texts = plantedset(true, 11);
  for (std::size_t i = 0; i < texts.size(); ++i) fasta += ">p" + std::to_string(i) + "\n" + texts[i] + "\n";
  auto mokaru = [&](const tempdir& dir, std::vector<std::string> options) {
    dir.write("planted.fa", fasta);
    // env clears the variables that could steer the program from the caller's environment and
    // points HOME at the test directory. It needs its -u options first, then the assignments, then
    // the program.
    std::vector<std::string> args{"-u", "MOKARU_CONTROL", "-u", "MOKARU_MATRICES", "-u", "MOKARU_TAXON",
                                  "MOKARU_FREQFILES=" + sourcedir + "/FreqFiles", "MOKARU_MOTIFS=" + sourcedir + "/motifs",
                                  "HOME=" + dir.path(), testsupport::program("mokaru")};
    args.insert(args.end(), options.begin(), options.end());
    for (const char* w : {"planted.fa", "SC", "small", "S"}) args.push_back(w);
    return testsupport::run("/usr/bin/env", args, dir.path());
  };
  auto plain = mokaru(without, {});
  ASSERT_TRUE(plain.status == 0 || plain.status == 22) << plain.err;
  auto dyadic = mokaru(with, {"--dyads"});
  // Adding the dyad search must not change the exit status, whichever of the two accepted values
  // the plain run gave.
  ASSERT_EQ(dyadic.status, plain.status) << dyadic.err;
  EXPECT_FALSE(without.exists("planted.fa.dyads.tsv"));
  for (const char* suffix : {".mok", ".html", ".mix"})
    EXPECT_EQ(testsupport::maskelapsed(with.read(std::string("planted.fa") + suffix)),
              testsupport::maskelapsed(without.read(std::string("planted.fa") + suffix)))
        << suffix;

  const auto dyadrows = testsupport::tablerows(with.read("planted.fa.dyads.tsv"));
  ASSERT_FALSE(dyadrows.empty());
  EXPECT_EQ(dyadrows[0].at("dyad"), "CGG-N11-CCG");
  EXPECT_EQ(dyadrows[0].at("spacer"), "11");
  EXPECT_EQ(dyadrows[0].at("exported"), "yes");
  bool found = false;
  // The dyad seeds a family of its own: its matrix refined, its words kept.
  std::string refined;
  for (const auto& row : testsupport::tablerows(with.read("planted.fa.motifs.tsv")))
    if (row.at("seed") == "CGGNNNNNNNNNNNCCG") {
      found = true;
      refined = row.at("consensus");
      // The spacer stays free through the refinement: CGG, 11 N, CCG.
      EXPECT_NE(refined.find("CGGNNNNNNNNNNNCCG"), std::string::npos) << refined;
      // GAL4 is the yeast factor known to bind CGG-N11-CCG, so it should be among the three
      // matches listed.
      EXPECT_TRUE(row.at("match1_name") == "GAL4" || row.at("match2_name") == "GAL4" ||
                  row.at("match3_name") == "GAL4")
          << row.at("match1_name");
      EXPECT_GE(std::stoi(row.at("strong_sequences")), 20);
      // rfind from position 0 tests the prefix: the dyad itself must come first among the members.
      EXPECT_EQ(row.at("members").rfind("CGGNNNNNNNNNNNCCG/17/0", 0), 0u);
    }
  ASSERT_TRUE(found);
  EXPECT_NE(with.read("planted.fa.meme").find(" seed_CGGNNNNNNNNNNNCCG_dyad_CGG-N11-CCGe0"), std::string::npos);
  EXPECT_NE(with.read("planted.fa.summary.html").find("<span class=\"gap\">-N11-</span>"), std::string::npos);
  auto check = testsupport::run("/usr/bin/python3", {sourcedir + "/tests/check_motif_files.py", "planted.fa"},
                                with.path());
  EXPECT_EQ(check.out, "ok\n") << check.err;
  // The suite's own MEME file scans with mokaru scan: the dyad's windows come back.
  auto scan = testsupport::run(testsupport::program("mokaru"), {"scan", "planted.fa.meme", "planted.fa"}, with.path());
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_GE(std::count(scan.out.begin(), scan.out.end(), '\n'), 20);
  EXPECT_NE(scan.out.find("\tseed_CGGNNNNNNNNNNNCCG_dyad_CGG-N11-CCGe0\tp0\t"), std::string::npos);

  // Options that do not make sense are refused before anything is written.
  tempdir refused;
  // A length above 5, a range starting below 3, a backward range, an open range, and no number at
  // all.
  for (const char* bad : {"6", "2-4", "4-3", "3-", "x"}) {
    auto r = mokaru(refused, {"--dyad-words", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("--dyad-words takes a length or a range of lengths from 3 to 5"), std::string::npos)
        << r.err;
  }
  // The five refused runs share one directory, so this single check covers them all.
  EXPECT_FALSE(refused.exists("planted.fa.mix"));
}

}  // namespace
