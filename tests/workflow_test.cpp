// The batch workflow: three shipped yeast regulons through Snakemake with
// two cores, one of them on a background built from itself; the gathered
// table holds each regulon's known site, and a second run redoes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

testsupport::runresult snakemake(const tempdir& dir, const std::vector<std::string>& extra) {
  const std::string source = MOKARU_SOURCE_DIR;
  std::vector<std::string> args{"-s", source + "/workflow/Snakefile", "--cores", "2", "--directory",
                                dir.path(), "--config", "samples=" + dir.file("samples.tsv"),
                                "outdir=" + dir.file("results"), "programs=" + std::string(MOKARU_PROGRAM_DIR)};
  args.insert(args.end(), extra.begin(), extra.end());
  return testsupport::run("/usr/bin/snakemake", args, dir.path());
}

// A small genome of random letters with `site` planted in 60 regions, and
// those regions as BED6 (both strands).
void writepeaks(const tempdir& dir, const std::string& site) {
  std::mt19937_64 random(3);
  std::string genome, bed;
  for (const char* chrom : {"chrA", "chrB"}) {
    std::string s;
    for (int k = 0; k < 200000; ++k) s += "ACGT"[random() % 4];
    for (int k = 0; k < 30; ++k) {
      const long long start = 1000 + static_cast<long long>(random() % 198000);
      s.replace(start + 45, site.size(), site);
      char line[96];
      std::snprintf(line, sizeof line, "%s\t%lld\t%lld\tp\t0\t%c\n", chrom, start, start + 100, k % 2 ? '+' : '-');
      bed += line;
    }
    genome += '>';
    genome += chrom;
    genome += '\n';
    for (std::size_t at = 0; at < s.size(); at += 60) genome += s.substr(at, 60) + "\n";
  }
  dir.write("genome.fa", genome);
  dir.write("peaks.bed", bed);
}

TEST(Workflow, ABatchOfThreeRegulonsGathersTheirKnownSitesAndIsNotRedone) {
  tempdir dir;
  const std::string examples = std::string(MOKARU_SOURCE_DIR) + "/examples/";
  writepeaks(dir, "TGACTCATCG");
  dir.write("samples.tsv",
            "name\tfasta\tspecies\tanalysis\toptions\tcontrol\ttaxon\n"
            "MET\t" + examples + "MET_up800_noorf.fa\tSC\tmedium\tS\t\t\n"
            // The front end's options per sample: a part of the input, centrality.
            "GCN\t" + examples + "GCN_up800_noorf.fa\tSC\tmedium\tS --sample 36 --seed 3 --centred\t\t\n"
            // A mixed-case name: its background code is matched without regard to case.
            "Ino\t" + examples + "INO_up800_noorf.fa\tmarkov:2\tmedium\tS\t\tfungi\n"
            // Peaks and their genome.
            "Peaks\t" + dir.file("peaks.bed") + "\tSC\tsmall\tS --genome " + dir.file("genome.fa") +
            " --size 100\t\t\n");
  auto first = snakemake(dir, {});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(dir.exists("results/backgrounds/FreqFiles/BG_INO.8.freq"));
  // Each analysis has the cores Snakemake has.
  EXPECT_NE((first.out + first.err).find("threads: 2"), std::string::npos) << first.out << first.err;
  for (const char* sample : {"MET", "Ino"}) {
    EXPECT_TRUE(dir.exists(std::string("results/") + sample + "/" + sample + ".fa.mok")) << sample;
    EXPECT_TRUE(dir.exists(std::string("results/") + sample + "/" + sample + ".fa.meme")) << sample;
  }
  // The peaks' regions read from the genome: their reports, and the sample's table leading to them.
  EXPECT_TRUE(dir.exists("results/Peaks/Peaks.fa.fa.meme"));
  EXPECT_NE(dir.read("results/Peaks/Peaks.fa.motifs.tsv").find("random windows of"), std::string::npos);
  // GCN's 36 sequences drawn with seed 3, tested for centrality.
  EXPECT_TRUE(dir.exists("results/GCN/GCN.fa.sample36.seed3.fa.meme"));
  EXPECT_NE(dir.read("results/GCN/GCN.fa.motifs.tsv").find("centrality"), std::string::npos);
  // Options a sample cannot take are refused by name before anything runs.
  tempdir bad;
  bad.write("samples.tsv", "name\tfasta\tspecies\tanalysis\toptions\tcontrol\ttaxon\n"
                           "X\t" + examples + "MET_up800_noorf.fa\tSC\tsmall\tS --frobnicate\t\t\n");
  auto refused = snakemake(bad, {"-n"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE((refused.out + refused.err).find("sample X: unknown option '--frobnicate'"), std::string::npos)
      << refused.out << refused.err;

  // Each regulon's known site, on either strand, among its motifs.
  const std::vector<std::pair<std::string, std::vector<std::string>>> known = {
      {"MET", {"CACGTG", "AAACTGTG", "CACAGTTT"}}, {"GCN", {"TGACTC", "GAGTCA"}}, {"Ino", {"CATGTG", "CACATG"}}};
  std::istringstream table(dir.read("results/summary.tsv"));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line.rfind("sample\terank\tconsensus\t", 0), 0u) << line;
  std::map<std::string, std::string> motifs;
  while (std::getline(table, line)) {
    std::istringstream cells(line);
    std::string sample, erank, consensus;
    std::getline(cells, sample, '\t');
    std::getline(cells, erank, '\t');
    std::getline(cells, consensus, '\t');
    motifs[sample] += consensus + " ";
  }
  for (const auto& [sample, sites] : known) {
    bool found = false;
    for (const std::string& site : sites) found = found || motifs[sample].find(site) != std::string::npos;
    EXPECT_TRUE(found) << sample << ": " << motifs[sample];
  }
  const std::string index = dir.read("results/index.html");
  for (const char* page : {"MET/MET.fa.summary.html", "GCN/GCN.fa.summary.html", "Ino/Ino.fa.summary.html"})
    EXPECT_NE(index.find(std::string("href=\"") + page + "\""), std::string::npos) << page;
  // Three closest factors of each best motif.
  EXPECT_NE(index.find("<small>(MA"), std::string::npos);
  EXPECT_NE(index.find("<br>"), std::string::npos) << index;
  // And the known factors most enriched in each sample, GCN4 among the GCN regulon's.
  EXPECT_NE(index.find("Known factors enriched"), std::string::npos);
  const std::size_t gcn = index.find("GCN/GCN.fa.summary.html");
  ASSERT_NE(gcn, std::string::npos);
  const std::string row = index.substr(gcn, index.find("</tr>", gcn) - gcn);
  EXPECT_NE(row.find("GCN4 <small>(q "), std::string::npos) << row;
  // Each row names its own sample (not a factor matched in it).
  for (const char* sample : {"MET", "GCN", "Ino"}) {
    const std::size_t at = index.find(std::string("href=\"") + sample + "/");
    ASSERT_NE(at, std::string::npos) << sample;
    EXPECT_EQ(index.compare(index.find('>', at) + 1, std::string(sample).size() + 4, std::string(sample) + "</a>"), 0)
        << index.substr(at, 200);
  }

  // The cluster profile is one this Snakemake reads (a dry run plans nothing
  // more, since everything is done).
  auto profile = snakemake(dir, {"--profile", std::string(MOKARU_SOURCE_DIR) + "/workflow/profiles/slurm", "-n"});
  EXPECT_EQ(profile.status, 0) << profile.out << profile.err;

  auto again = snakemake(dir, {});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE((again.out + again.err).find("Nothing to be done"), std::string::npos) << again.out << again.err;
}

}  // namespace
