// The held-out test: its design and plan, a motif's pooled counts, and whole
// analyses through mokaru.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "heldout.h"
#include "heldoutruns.h"
#include "knownclusters.h"
#include "matrixfiles.h"
#include "heldoutplan.h"
#include "significance.h"
#include "testsupport.h"

namespace {

using testsupport::tempdir;

TEST(HeldOut, TheDesignAndItsPartsAreSeededBalancedAndReadBack) {
  struct expected {
    int sequences;
    bool made, crossvalidation;
    int parts;
  };
  for (const expected& e : {expected{2, false, false, 0}, {3, true, true, 3}, {5, true, true, 5},
                            {199, true, true, 5}, {200, true, false, 2}, {5000, true, false, 2}}) {
    const mokaru::heldoutdesign d = mokaru::designfor(e.sequences);
    EXPECT_EQ(d.made, e.made) << e.sequences;
    if (!d.made) continue;
    EXPECT_EQ(d.crossvalidation, e.crossvalidation) << e.sequences;
    EXPECT_EQ(d.parts, e.parts) << e.sequences;
    // Cross-validation tests every part; a hold-out searches part 1 and tests part 0.
    for (int p = 0; p < d.parts; ++p) EXPECT_EQ(d.tested[p] != 0, e.crossvalidation || p == 0) << e.sequences;
    const std::vector<int> part = mokaru::partsof(e.sequences, d.parts, 7);
    EXPECT_EQ(part, mokaru::partsof(e.sequences, d.parts, 7));
    std::vector<int> sizes(d.parts, 0);
    for (int x : part) ++sizes[x];
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1);
  }
  EXPECT_NE(mokaru::partsof(50, 5, 1), mokaru::partsof(50, 5, 2));

  mokaru::heldoutplan plan;
  plan.design = mokaru::designfor(11);
  plan.seed = 3;
  plan.sequences = 11;
  plan.controls = 40;
  plan.matrices = {"a/training1.fa.meme", "", "c d.meme", "", "e.meme"};
  mokaru::heldoutplan back;
  std::string why;
  ASSERT_TRUE(mokaru::readplan(mokaru::plantext(plan), back, why)) << why;
  EXPECT_EQ(back.matrices, plan.matrices);
  EXPECT_EQ(back.design.tested, plan.design.tested);
  EXPECT_TRUE(back.design.crossvalidation);
  EXPECT_EQ(back.seed, 3u);
  EXPECT_EQ(back.controls, 40);
  for (const char* bad : {"", "mokaru held-out plan 2\n", "mokaru held-out plan 1\nparts\t5\nsequences\t11\n",
                          "mokaru held-out plan 1\nmethod\thold-out\nparts\t2\nsequences\t9\npart\t7\ttested\t-\n"})
    EXPECT_FALSE(mokaru::readplan(bad, back, why)) << bad;

  // The default control's shuffles go with their input sequence's part.
  const std::vector<int> input = mokaru::partsof(11, 5, 3);
  plan.controls = 0;
  const std::vector<int> shuffles = mokaru::controlparts(plan, 33, 3);
  for (int j = 0; j < 33; ++j) EXPECT_EQ(shuffles[j], input[j / 3]) << j;
}

// One tested part whose analysis found the motif and one whose did not: only
// the first counts its sites, both count their sequences.
TEST(HeldOut, AMotifCountsTheSitesOfThePartsWhoseAnalysisFoundItOnly) {
  const motifexport::profile site = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0},
                                     {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  const motifexport::profile other = {{0.25, 0.25, 0.25, 0.25}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
                                      {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  motifexport::heldoutscan scan;
  scan.summary.made = true;
  motifexport::testedpart found, missed;
  found.matrices = {other, site};
  found.holding = {1, 4};
  found.shuffledholding = {0, 2};
  found.sequences = 5;
  found.shuffled = 100;
  missed.matrices = {other};
  missed.holding = {5};
  missed.shuffledholding = {1};
  missed.sequences = 5;
  missed.shuffled = 100;
  scan.parts = {found, missed};
  motifexport::heldoutvalue v = motifexport::heldoutof(site, scan);
  EXPECT_EQ(v.found, 1);
  EXPECT_EQ(v.holding, 4);
  EXPECT_EQ(v.sequences, 10);
  EXPECT_EQ(v.shuffledholding, 2);
  EXPECT_EQ(v.shuffled, 200);
  EXPECT_EQ(v.pvalue, motifexport::fisherpvalue(4, 10, 2, 200));
  // The same motif on the other strand is the same motif.
  EXPECT_EQ(motifexport::heldoutof(motifexport::reversecomplement(site), scan).holding, 4);
  // With a control of other sequences the larger of the two p-values stands.
  scan.summary.controls = 300;
  scan.parts[0].controlholding = {0, 40};
  scan.parts[0].controls = 150;
  scan.parts[1].controlholding = {0};
  scan.parts[1].controls = 150;
  v = motifexport::heldoutof(site, scan);
  EXPECT_TRUE(v.twocontrols);
  EXPECT_EQ(v.controlholding, 40);
  EXPECT_EQ(v.pvalue, std::max(motifexport::fisherpvalue(4, 10, 2, 200), motifexport::fisherpvalue(4, 10, 40, 300)));
}

// Sequences of an even chain with a site planted in most of them.
std::string plantedfasta(int n, int length, const std::string& site, unsigned seed) {
  std::mt19937 random(seed);
  std::string fasta;
  for (int i = 0; i < n; ++i) {
    std::string s;
    for (int k = 0; k < length; ++k) s += "ACGT"[random() % 4];
    if (i % 4 != 3) s.replace(random() % (length - site.size()), site.size(), site);
    fasta += ">s" + std::to_string(i) + "\n" + s + "\n";
  }
  return fasta;
}

testsupport::runresult mokaru(const tempdir& dir, const std::vector<std::string>& options, const std::string& threads) {
  const std::string source = MOKARU_SOURCE_DIR;
  std::vector<std::string> args{"-u", "MOKARU_CONTROL", "-u", "MOKARU_MATRICES", "-u", "MOKARU_HELDOUT",
                                "MOKARU_THREADS=" + threads, "MOKARU_FREQFILES=" + source + "/FreqFiles",
                                "MOKARU_MOTIFS=" + source + "/motifs", "HOME=" + dir.path(), testsupport::program("mokaru")};
  args.insert(args.end(), options.begin(), options.end());
  for (const char* w : {"planted.fa", "SC", "medium", "S"}) args.push_back(w);
  return testsupport::run("/usr/bin/env", args, dir.path());
}

// The table but its line of the run's date.
std::string undated(const std::string& table) {
  std::string out;
  std::size_t from = 0;
  while (from < table.size()) {
    const std::size_t end = table.find('\n', from);
    const std::string line = table.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
    if (line.rfind("# run: ", 0) != 0) out += line;
    from = end == std::string::npos ? table.size() : end + 1;
  }
  return out;
}

TEST(HeldOut, MokaruTestsEveryRowOnSequencesLeftOutTheSameAtAnyThreadCount) {
  const std::string fasta = plantedfasta(16, 300, "TGACGTCATG", 5);
  std::string first;
  for (const char* threads : {"1", "3"}) {
    tempdir dir;
    dir.write("planted.fa", fasta);
    const auto r = mokaru(dir, {}, threads);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the held-out test: cross-validation, 5 training runs"), std::string::npos) << r.err;
    const std::string table = dir.read("planted.fa.motifs.tsv");
    std::vector<std::string> comments;
    const auto rows = testsupport::tablerows(table, &comments);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(comments[3].rfind("# held-out test: 5-fold cross-validation", 0), 0u) << comments[3];
    EXPECT_NE(rows[0].at("consensus").find("ACGTCA"), std::string::npos) << rows[0].at("consensus");
    EXPECT_EQ(rows[0].at("heldout_status"), "significant");
    EXPECT_EQ(rows[0].at("heldout_sequences"), "16");
    EXPECT_EQ(rows[0].at("heldout_found_in"), "5");
    // Every row by its held-out E-value.
    for (std::size_t k = 1; k < rows.size(); ++k)
      EXPECT_LE(std::stod(rows[k - 1].at("heldout_e_value")), std::stod(rows[k].at("heldout_e_value")));
    EXPECT_NE(dir.read("planted.fa.motifs.json").find("\"heldout_test\": {\"made\": true, \"method\": "
                                                      "\"5-fold cross-validation\""),
              std::string::npos);
    // The training runs leave nothing behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".heldout."), std::string::npos) << entry.path();
    if (first.empty()) first = undated(table);
    else EXPECT_EQ(undated(table), first);
  }
  // --no-heldout: no training run, and the table says so.
  tempdir dir;
  dir.write("planted.fa", fasta);
  const auto r = mokaru(dir, {"--no-heldout"}, "2");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("training run"), std::string::npos) << r.err;
  std::vector<std::string> comments;
  const auto rows = testsupport::tablerows(dir.read("planted.fa.motifs.tsv"), &comments);
  EXPECT_EQ(comments[3].rfind("# held-out test: not made", 0), 0u) << comments[3];
  EXPECT_EQ(rows.at(0).at("heldout_status"), "not tested");
}

// A plan that is not of this input leaves the test unmade, and says why.
TEST(HeldOut, APlanOfAnotherInputIsNotUsed) {
  tempdir dir;
  dir.write("planted.fa", plantedfasta(8, 200, "TGACGTCATG", 9));
  mokaru::heldoutplan plan;
  plan.design = mokaru::designfor(20);
  plan.sequences = 20;
  plan.matrices.assign(plan.design.parts, "");
  dir.write("plan.tsv", mokaru::plantext(plan));
  const std::string source = MOKARU_SOURCE_DIR;
  for (const char* name : {"mokaruTFBS.out", "adviser.out", "mokarulauncher.out"})
    std::filesystem::copy_file(testsupport::program(name), dir.file(name));
  const auto r = testsupport::run(
      "/usr/bin/env",
      {"-u", "MOKARU_CONTROL", "MOKARU_HELDOUT=" + dir.file("plan.tsv"), "MOKARU_FREQFILES=" + source + "/FreqFiles",
       "MOKARU_MOTIFS=" + source + "/motifs", "./mokarulauncher.out", "planted.fa", "SC", "small", "S"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> comments;
  testsupport::tablerows(dir.read("planted.fa.motifs.tsv"), &comments);
  EXPECT_EQ(comments[3], "# held-out test: not made: the input or the control is not the one the training runs "
                         "were made from")
      << comments[3];
}

}  // namespace

namespace {

// The species' promoters as a control: the input's genes left out by either
// of their names, the rest taken evenly and cut next to the gene to the
// input's lengths in turn.
TEST(PromoterControl, LeavesTheInputsGenesOutAndCutsTheRestToItsLengths) {
  tempdir dir;
  std::string promoters;
  for (int k = 0; k < 6; ++k) {
    promoters += ">Y" + std::to_string(k) + " GENE" + std::to_string(k) + " I:1-100(+)\n";
    promoters += std::string(20, "ACGT"[k % 4]) + "\n" + std::string(10, 'T') + "\n";
  }
  dir.write("promoters.fa", promoters);
  frontend::inputsummary input;
  ASSERT_TRUE(frontend::readinput(dir.file("promoters.fa"), input, true));
  // The input: Y1 by its systematic name, GENE4 by its gene name, lengths 5 and 12.
  input.records = {{"Y1", ">Y1 other\nACGTA\n", 5}, {"x", ">x GENE4\nACGTACGTACGT\n", 12}};
  std::string about;
  ASSERT_TRUE(frontend::writepromotercontrol(dir.file("promoters.fa"), "SC", input, dir.file("control.fa"), about, stderr));
  EXPECT_EQ(dir.read("control.fa"), ">Y0\nTTTTT\n>Y2\nGGTTTTTTTTTT\n>Y3\nTTTTT\n>Y5\nCCTTTTTTTTTT\n");
  EXPECT_EQ(about, "4 promoters of SC (promoters.fa, the input's 2 genes left out, each cut to the length of an input "
                   "sequence next to its gene)");
  frontend::inputsummary peaks;
  for (const char* name : {"chr1:100-300", "chrX:5-900", "chr2:1-2"}) peaks.records.push_back({name, "", 1});
  EXPECT_TRUE(frontend::regionheaders(peaks));
  peaks.records.push_back({"YAL001C", "", 1});
  EXPECT_FALSE(frontend::regionheaders(peaks));
}

}  // namespace

namespace {

// Every shipped JASPAR file: each matrix in exactly one cluster, the same
// clusters on a second reading, and a few groupings a biologist expects.
TEST(KnownClusters, TheShippedFilesClusterEveryMatrixOnceAndTheSameWay) {
  const std::string folder = std::string(MOKARU_SOURCE_DIR) + "/motifs/JASPAR2024_CORE_nonredundant/";
  for (const char* group : {"fungi", "insects", "nematodes", "plants", "urochordates", "vertebrates"}) {
    std::vector<motifexport::knownmatrix> matrices;
    ASSERT_TRUE(motifexport::readmatrices(folder + "JASPAR2024_CORE_" + group + "_non-redundant_pfms_transfac.txt",
                                          matrices, stderr));
    std::vector<int> of, again;
    const auto clusters = motifexport::clusterknown(matrices, of);
    const auto second = motifexport::clusterknown(matrices, again);
    EXPECT_EQ(of, again) << group;
    std::vector<int> seen(matrices.size(), 0);
    for (std::size_t c = 0; c < clusters.size(); ++c)
      for (int k : clusters[c].members) {
        ++seen[k];
        EXPECT_EQ(of[k], static_cast<int>(c)) << group;
      }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(matrices.size())) << group;
    // Fewer clusters than matrices: near-copies are grouped.
    EXPECT_LT(clusters.size(), matrices.size()) << group;
    if (std::string(group) == "vertebrates") {
      auto cluster = [&](const std::string& name) {
        for (std::size_t k = 0; k < matrices.size(); ++k)
          if (matrices[k].name == name) return of[k];
        return -1;
      };
      EXPECT_EQ(cluster("MAX"), cluster("USF1"));     // the E-box CACGTG
      EXPECT_EQ(cluster("SOX10"), cluster("SOX2"));
      EXPECT_EQ(cluster("FOXA1"), cluster("FOXA2"));
      EXPECT_NE(cluster("Pou5f1::Sox2"), cluster("SOX2"));  // a composite is not its half
      EXPECT_NE(cluster("MAX"), cluster("SOX2"));
    }
  }
}

// A set planted with a known factor's site: the family found and the known
// cluster are one row, first, named by the factor.
TEST(Answer, APlantedKnownSiteIsRowOneDeNovoAndKnownNamedByItsFactor) {
  std::mt19937 random(5);
  std::string fasta;
  for (int i = 0; i < 20; ++i) {
    std::string s;
    for (int k = 0; k < 300; ++k) s += "ACGT"[random() % 4];
    if (i % 5 != 4) s.replace(random() % 290, 9, "ATGACTCAT");
    fasta += ">s" + std::to_string(i) + "\n" + s + "\n";
  }
  tempdir dir;
  dir.write("planted.fa", fasta);
  const auto r = mokaru(dir, {}, "2");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> comments;
  const auto rows = testsupport::tablerows(dir.read("planted.fa.answer.tsv"), &comments);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].at("support"), "de novo and known");
  EXPECT_NE(rows[0].at("consensus").find("TGA"), std::string::npos) << rows[0].at("consensus");
  EXPECT_EQ(rows[0].at("names").rfind("GCN4", 0), 0u) << rows[0].at("names");
  EXPECT_EQ(rows[0].at("family_rank"), "1");
  EXPECT_EQ(rows[0].at("evalue_of").rfind("held-out and known, the smallest times ", 0), 0u) << rows[0].at("evalue_of");
  // Ranked by E-value. Random letters are richer in G and C than yeast
  // promoters, the control: a GC-rich matrix is enriched against them but
  // not against the input's own shuffles, so no other row is significant.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_LE(std::stod(rows[k - 1].at("log10_e_value")), std::stod(rows[k].at("log10_e_value")));
    EXPECT_GT(std::stod(rows[k].at("log10_e_value")), -2.0) << rows[k].at("consensus") << " " << rows[k].at("names");
  }
  const auto known = testsupport::tablerows(dir.read("planted.fa.known.tsv"));
  ASSERT_FALSE(known.empty());
  EXPECT_NE(known[0].at("shuffled_sequences"), "");
  EXPECT_NE(dir.read("planted.fa.motifs.json").find("\"answer\": [\n    {\"rank\": 1, \"support\": \"de novo and known\""),
            std::string::npos);
  // The run ends with the answer on the terminal, then the page.
  const std::size_t answer = r.out.find("The answer (planted.fa.answer.tsv): ");
  ASSERT_NE(answer, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  1  ", answer), std::string::npos);
  EXPECT_NE(r.out.find("de novo and known  E ", answer), std::string::npos) << r.out.substr(answer);
  EXPECT_LT(answer, r.out.find("Results page: planted.fa.summary.html"));
}

}  // namespace

namespace {

// An Oct-Sox-like composite (ATTTGCAT + AACAATG) in a fifth of 30 random
// sequences, each half alone in two fifths (fixtures/composite_halves.fa):
// the search finds the two overlapping halves, which are one site, one row.
TEST(Families, TheOverlappingHalvesOfACompositeSiteAreOneRow) {
  tempdir dir;
  std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/tests/fixtures/composite_halves.fa",
                             dir.file("planted.fa"));
  const auto r = mokaru(dir, {"--no-heldout"}, "2");
  ASSERT_EQ(r.status, 0) << r.err;
  int oct = 0, sox = 0, both = 0;
  std::string rows;
  for (const auto& row : testsupport::tablerows(dir.read("planted.fa.motifs.tsv"))) {
    const std::string& c = row.at("consensus");
    rows += c + " ";
    const bool o = c.find("TTTGCAT") != std::string::npos || c.find("ATGCAAA") != std::string::npos;
    const bool x = c.find("ACAATG") != std::string::npos || c.find("CATTGT") != std::string::npos;
    oct += o;
    sox += x;
    both += o && x;
  }
  EXPECT_EQ(oct, 1) << rows;
  EXPECT_EQ(sox, 1) << rows;
  EXPECT_EQ(both, 1) << rows;
}

}  // namespace
