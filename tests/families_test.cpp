// Motif families: the expectation-maximisation against a reference written
// from the model's equations, and two planted sites whose variants fold
// into two families.
#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "emkernels.h"
#include "families.h"
#include "motifexport.h"
#include "testsupport.h"

namespace {

using motifexport::codedsequence;
using motifexport::markovchain;
using motifexport::zoopsmodel;

std::string randomtext(std::mt19937_64& random, int length) {
  std::string s;
  for (int k = 0; k < length; ++k) s += "ACGT"[random() % 4];
  return s;
}

// One iteration of zero-or-one-site EM, straight from its equations: for a
// sequence of n windows and strands, P(site at j) = gamma/n x prod theta /
// prod background, P(none) = 1 - gamma, normalised; theta from the expected
// counts plus the pseudocount spread as the letters; gamma the mean
// posterior.
zoopsmodel referencestep(const zoopsmodel& m, const std::vector<std::string>& texts, const markovchain& chain,
                         bool both, double pseudocount) {
  const int W = static_cast<int>(m.theta.size());
  auto code = [](char c) { return std::string("ACGT").find(c); };
  auto background = [&](const std::string& t, int p) {  // P(letter p | the two before)
    const int x = static_cast<int>(code(t[p]));
    if (p >= 2) return chain.third[code(t[p - 2]) * 16 + code(t[p - 1]) * 4 + x];
    if (p == 1) return chain.second[code(t[0]) * 4 + x];
    return chain.first[x];
  };
  std::vector<std::array<double, 4>> counts(W, {0, 0, 0, 0});
  double posteriors = 0;
  for (const std::string& t : texts) {
    const int L = static_cast<int>(t.size());
    std::vector<double> weight;
    std::vector<std::string> sites;
    const int strands = both ? 2 : 1;
    const double n = static_cast<double>((L - W + 1) * strands);
    for (int p = 0; p + W <= L; ++p)
      for (int strand = 0; strand < strands; ++strand) {
        std::string site = t.substr(p, W);
        if (strand == 1) {
          std::reverse(site.begin(), site.end());
          for (char& c : site) c = "TGCA"[code(c)];
        }
        double ratio = m.gamma / n;
        for (int j = 0; j < W; ++j) ratio *= m.theta[j][code(site[j])] / background(t, p + j);
        weight.push_back(ratio);
        sites.push_back(site);
      }
    double total = 1 - m.gamma;
    for (double w : weight) total += w;
    for (std::size_t k = 0; k < weight.size(); ++k) {
      const double z = weight[k] / total;
      posteriors += z;
      for (int j = 0; j < W; ++j) counts[j][code(sites[k][j])] += z;
    }
  }
  zoopsmodel next = m;
  for (int j = 0; j < W; ++j) {
    const double sum = counts[j][0] + counts[j][1] + counts[j][2] + counts[j][3];
    for (int b = 0; b < 4; ++b) next.theta[j][b] = (counts[j][b] + pseudocount * chain.letters[b]) / (sum + pseudocount);
  }
  const double N = static_cast<double>(texts.size());
  next.gamma = std::clamp(posteriors / N, 0.5 / N, 1 - 0.5 / N);
  return next;
}

TEST(Families, TheIterationsAreThoseOfTheModelsEquations) {
  std::mt19937_64 random(4);
  std::vector<std::string> texts;
  for (int i = 0; i < 15; ++i) {
    std::string t = randomtext(random, 40 + static_cast<int>(random() % 60));
    if (i % 3 != 2) t.replace(random() % 30, 6, i % 2 ? "TTGACA" : "TGTCAA");
    texts.push_back(t);
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  for (bool both : {false, true}) {
    const markovchain chain = motifexport::fitmarkov(views, both);
    const std::vector<codedsequence> coded = motifexport::codesequences(views, chain);
    const std::vector<std::array<int, 4>> seed = {{0, 0, 0, 9}, {0, 0, 0, 9}, {0, 0, 9, 0}, {9, 0, 0, 0},
                                                  {0, 9, 0, 0}, {9, 0, 0, 0}};
    motifexport::emsettings s;
    s.flank = 0;
    s.iterations = s.leastiterations = 7;
    s.polishing = 0;
    s.leastwidth = 6;
    // The same seed matrix as refine makes it, then seven steps each way.
    zoopsmodel reference;
    reference.gamma = 0.4;
    for (const auto& row : seed) {
      std::array<double, 4> column;
      for (int b = 0; b < 4; ++b) column[b] = (row[b] + s.seedpseudocount * chain.letters[b]) / (9 + s.seedpseudocount);
      reference.theta.push_back(column);
    }
    for (int it = 0; it < 7; ++it) reference = referencestep(reference, texts, chain, both, s.pseudocount);
    const zoopsmodel fitted = motifexport::refine(seed, coded, chain, both, 0.4, s);
    ASSERT_EQ(fitted.theta.size(), 6u);
    EXPECT_NEAR(fitted.gamma, reference.gamma, 1e-12);
    for (int j = 0; j < 6; ++j)
      for (int b = 0; b < 4; ++b) EXPECT_NEAR(fitted.theta[j][b], reference.theta[j][b], 1e-12) << j << b;
    // A dyad's spacer (here columns 2 and 3) stays uniform; the others move.
    s.uniformfrom = 2;
    s.uniformcount = 2;
    const zoopsmodel spaced = motifexport::refine(seed, coded, chain, both, 0.4, s);
    for (int j = 0; j < 6; ++j)
      for (int b = 0; b < 4; ++b) {
        if (j == 2 || j == 3) {
          EXPECT_EQ(spaced.theta[j][b], 0.25);
        }
      }
    EXPECT_NE(spaced.theta[0][3], 0.25);
  }
}

// An expectation step one window and one term at a time, in the order of
// its sums: each chunk of 16 sequences sums its windows' posteriors
// sequence by sequence, window by window (the forward strand first), column
// by column, and the chunks' sums are added in turn.
std::vector<motifexport::sequencecall> referenceexpectation(const zoopsmodel& model, const std::vector<codedsequence>& sequences,
                                                            bool both, std::vector<std::array<double, 4>>& counts) {
  const int W = static_cast<int>(model.theta.size());
  std::vector<motifexport::sequencecall> calls(sequences.size());
  counts.assign(W, {0, 0, 0, 0});
  std::vector<std::array<double, 4>> chunk;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    if (i % 16 == 0) chunk.assign(W, {0, 0, 0, 0});
    const codedsequence& s = sequences[i];
    std::vector<double> logprefix;
    motifexport::logprefix(s, logprefix);
    std::vector<double> terms;
    std::vector<std::string> sites;
    std::vector<int> starts;
    for (int p = 0; p + W <= static_cast<int>(s.codes.size()); ++p) {
      if (std::count(s.codes.begin() + p, s.codes.begin() + p + W, 4) > 0) continue;
      for (int strand = 0; strand < (both ? 2 : 1); ++strand) {
        double t = -(logprefix[p + W] - logprefix[p]);
        std::string site;
        for (int j = 0; j < W; ++j) {
          const int b = strand == 0 ? s.codes[p + j] : 3 - s.codes[p + W - 1 - j];
          t += std::log(model.theta[j][b]);
          site += static_cast<char>(b);
        }
        terms.push_back(t);
        sites.push_back(site);
        starts.push_back(p);
      }
    }
    if (!terms.empty()) {
      const double prior = std::log(model.gamma / static_cast<double>(terms.size()));
      const double none = std::log(1.0 - model.gamma);
      double top = none;
      for (double& t : terms) top = std::max(top, t += prior);
      double total = std::exp(none - top);
      for (double t : terms) total += std::exp(t - top);
      const double logtotal = top + std::log(total);
      for (std::size_t k = 0; k < terms.size(); ++k) {
        const double z = std::exp(terms[k] - logtotal);
        calls[i].posterior += z;
        if (z > calls[i].bestposterior) {
          calls[i].bestposterior = z;
          calls[i].best = starts[k];
          calls[i].reverse = both && k % 2 == 1;
        }
        for (int j = 0; j < W; ++j) chunk[j][static_cast<int>(sites[k][j])] += z;
      }
    }
    if (i % 16 == 15 || i + 1 == sequences.size())
      for (int j = 0; j < W; ++j)
        for (int b = 0; b < 4; ++b) counts[j][b] += chunk[j][b];
  }
  return calls;
}

TEST(Families, EveryKernelSetGivesTheExpectationStepsSumsToTheLastBit) {
  // Widths across the column blocks of the vectorised sums and below and
  // above the four windows of the vectorised log odds; sequences shorter
  // than a window, with other letters, of every length modulo four, and one
  // of several blocks of windows.
  std::mt19937_64 random(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 70; ++i) {
    std::string t = randomtext(random, static_cast<int>(random() % 90));
    if (i % 4 == 1 && !t.empty())
      for (int k = 0; k < 3; ++k) t[random() % t.size()] = 'N';
    texts.push_back(t);
  }
  // Longer than the blocks of windows the step takes at a time, with other
  // letters about a block's end.
  std::string longer = randomtext(random, 9000);
  longer[4090] = longer[4100] = longer[8195] = 'N';
  texts.push_back(longer);
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  for (const motifexport::emkernels::kernelset* set : motifexport::emkernels::available()) {
    motifexport::emkernels::use(*set);
    for (bool both : {false, true}) {
      const markovchain chain = motifexport::fitmarkov(views, both);
      const std::vector<codedsequence> coded = motifexport::codesequences(views, chain);
      for (int W : {1, 3, 6, 8, 9, 16, 17, 29}) {
        zoopsmodel model;
        model.gamma = 0.05 + 0.9 * static_cast<double>(random() % 1000) / 1000;
        for (int j = 0; j < W; ++j) {
          std::array<double, 4> column;
          double sum = 0;
          for (double& v : column) sum += v = 0.01 + static_cast<double>(random() % 1000);
          for (double& v : column) v /= sum;
          model.theta.push_back(column);
        }
        std::vector<std::array<double, 4>> expected, got;
        const std::vector<motifexport::sequencecall> want = referenceexpectation(model, coded, both, expected);
        for (int threads : {1, 3}) {
          const std::vector<motifexport::sequencecall> calls = motifexport::expectation(model, coded, both, &got, threads);
          ASSERT_EQ(calls.size(), want.size());
          for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].posterior, want[i].posterior) << set->name << " W " << W << " sequence " << i;
            EXPECT_EQ(calls[i].bestposterior, want[i].bestposterior);
            EXPECT_EQ(calls[i].best, want[i].best);
            EXPECT_EQ(calls[i].reverse, want[i].reverse);
          }
          EXPECT_EQ(got, expected) << set->name << " W " << W << " both " << both;
        }
      }
    }
  }
  motifexport::emkernels::use(*motifexport::emkernels::available().back());
}

// The kernels' exponential against the library's, bit for bit: the range
// the expectation steps ask for densely, the whole range of doubles by their
// bits (infinities, NaNs and subnormals among them), and the edges where the
// kernels hand arguments back to the library, in every position of a group
// of four and in a tail.
TEST(Families, EveryKernelSetGivesTheLibrarysExponential) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> wide(-520.0, 10.0), near(-40.0, 0.0);
  std::vector<double> x;
  for (int k = 0; k < 1000000; ++k) x.push_back(k % 2 ? wide(random) : near(random));
  for (int k = 0; k < 200000; ++k) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(v);
  }
  for (double edge : {0x1p-54, 0x1p-55, 512.0, 708.0, 709.8, 745.2, 746.0, 1e-300}) {
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e9)}) {
      x.push_back(v);
      x.push_back(-v);
    }
  }
  for (double v : {0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    x.push_back(v);
  x.push_back(-1.5);  // a tail of n % 4 == 3
  x.push_back(-2.5);
  // Unshifted, and shifted as the steps shift every term by its largest
  // (in place, as the second exponentials of a step are taken).
  for (double by : {0.0, 0.75}) {
    std::vector<double> want(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) want[i] = std::exp(x[i] - by);
    for (const motifexport::emkernels::kernelset* set : motifexport::emkernels::available()) {
      std::vector<double> got = x;
      set->exps(got.data(), got.size(), by, got.data());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(double)) != 0 && differ++ < 5)
          ADD_FAILURE() << set->name << ": exp(" << x[i] << " - " << by << ") " << got[i] << " against " << want[i];
      EXPECT_EQ(differ, 0u) << set->name;
    }
  }
#if defined(__GLIBC__) && defined(__x86_64__)
  // The C library these kernels follow: where the processor can run them,
  // they do, rather than falling back to calling it.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    EXPECT_TRUE(motifexport::emkernels::ownexponential());
  }
#endif
}

motifexport::advisedmotif oligo(const std::string& consensus, const std::vector<std::string>& linked = {}) {
  motifexport::advisedmotif m;
  m.consensus = consensus;
  m.linked = linked;
  for (char c : consensus) {
    std::array<int, 4> row{1, 1, 1, 1};
    row[std::string("ACGT").find(c)] += 20;
    m.counts.push_back(row);
  }
  m.total = 24;
  return m;
}

TEST(Families, VariantsOfTwoSitesFoldIntoTwoFamilies) {
  // Two sites (a Gcn4-like and a Met31/32-like one) with shifted, shortened
  // and reverse variants, and one the adviser linked by name alone.
  const std::vector<motifexport::advisedmotif> motifs = {
      oligo("TGACTCAT"), oligo("AAACTGTGG"), oligo("ATGAGTCA"), oligo("GACTCA"),
      oligo("CCACAGTTT"), oligo("ACTGTGGC", {"AAACTGTGG"}), oligo("TTTTTTCC", {"AAACTGTGG"}),
  };
  const auto families = motifexport::groupfamilies(motifs);
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0], (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(families[1], (std::vector<int>{1, 4, 5, 6}));
  EXPECT_EQ(motifexport::matrixconsensus({{0.9, 0.04, 0.03, 0.03}, {0.45, 0.4, 0.1, 0.05}, {0.3, 0.2, 0.3, 0.2}}),
            "AMN");
}

TEST(Families, TwoPlantedSitesComeOutAsTwoFamiliesWithTheirVariantsFolded) {
  // 40 sequences of 400 letters; an AP-1-like site in half of them and a
  // Cbf1-like one in another half, each with one random letter changed in
  // a third of the copies.
  std::mt19937_64 random(21);
  std::string fasta;
  for (int i = 0; i < 40; ++i) {
    std::string s = randomtext(random, 400);
    auto plant = [&](std::string site, std::size_t at) {
      if (random() % 3 == 0) site[random() % site.size()] = "ACGT"[random() % 4];
      s.replace(at, site.size(), site);
    };
    if (i % 2 == 0) plant("ATGACTCAT", 50 + random() % 100);
    if (i % 4 < 2) plant("GTCACGTGAC", 220 + random() % 100);
    fasta += ">s" + std::to_string(i) + "\n" + s + "\n";
  }
  testsupport::tempdir dir;
  dir.write("planted.fa", fasta);
  const auto r = testsupport::run(
      "/usr/bin/env",
      {"-u", "MOKARU_CONTROL", "-u", "MOKARU_MATRICES", "-u", "MOKARU_TAXON",
       "MOKARU_FREQFILES=" + std::string(MOKARU_SOURCE_DIR) + "/FreqFiles",
       "MOKARU_MOTIFS=" + std::string(MOKARU_SOURCE_DIR) + "/motifs", "HOME=" + dir.path(),
       testsupport::program("mokaru"), "planted.fa", "SC", "medium", "S"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = testsupport::tablerows(dir.read("planted.fa.motifs.tsv"));
  int ap1 = -1, cbf1 = -1;
  for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
    const std::string& c = rows[k].at("consensus");
    if (c.find("TGACTCA") != std::string::npos || c.find("TGAGTCA") != std::string::npos) {
      EXPECT_EQ(ap1, -1) << "two rows for the AP-1 site: " << c;
      ap1 = k;
    }
    if (c.find("CACGTG") != std::string::npos) {
      EXPECT_EQ(cbf1, -1) << "two rows for the CACGTG site: " << c;
      cbf1 = k;
    }
  }
  ASSERT_GE(ap1, 0);
  ASSERT_GE(cbf1, 0);
  EXPECT_NE(ap1, cbf1);
  // Both planted sites lead, and each row holds several advised variants.
  EXPECT_LT(std::max(ap1, cbf1), 2);
  for (int k : {ap1, cbf1}) {
    const std::string& members = rows[k].at("members");
    EXPECT_GE(std::count(members.begin(), members.end(), ',') + 1, 2) << members;
    EXPECT_GE(std::stoi(rows[k].at("strong_sequences")), 15) << rows[k].at("consensus");
  }
}

// Families whose refined matrices came to describe one site are one row:
// on CRP's promoter fragments (fixtures/crp0.fa) the families seeded by
// TGTGA and by TCACA, the two halves of CRP's palindromic site, refine to
// the same matrix, which the overlap test alone leaves as two rows.
TEST(Families, FamiliesRefinedToOneSiteAreOneRow) {
  testsupport::tempdir dir;
  std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/tests/fixtures/crp0.fa", dir.file("crp0.fa"));
  const auto r = testsupport::run(
      "/usr/bin/env",
      {"-u", "MOKARU_CONTROL", "-u", "MOKARU_MATRICES", "-u", "MOKARU_TAXON",
       "MOKARU_FREQFILES=" + std::string(MOKARU_SOURCE_DIR) + "/FreqFiles",
       "MOKARU_MOTIFS=" + std::string(MOKARU_SOURCE_DIR) + "/motifs", "HOME=" + dir.path(),
       testsupport::program("mokaru"), "crp0.fa", "EC", "small", "S", "--no-heldout"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  int rows = 0;
  for (const auto& row : testsupport::tablerows(dir.read("crp0.fa.motifs.tsv"))) {
    const std::string& c = row.at("consensus");
    rows += c.find("TGTGA") != std::string::npos || c.find("TCACA") != std::string::npos;
  }
  EXPECT_EQ(rows, 1);
}

}  // namespace
