// Peaks mode: BED and narrowPeak regions read from a small genome made here
// (an order-2 chain with regions of low and high GC, sites planted at the
// summits on both strands), the sites back in genome coordinates, and the
// GC-matched genomic control.
#include <gtest/gtest.h>
#include <htslib/bgzf.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "peakset.h"
#include "regions.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

const std::string sourcedir = MOKARU_SOURCE_DIR;
const std::string site = "TGACTCATCG";

std::string reversecomplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

struct planted {
  std::string chrom;
  long long start;  // the site's, 0-based
  char strand;
};

// Two chromosomes of an order-2 chain whose GC share changes every 50 kb
// (35 % or 55 %), and `count` narrowPeak regions of 300 bases with the site
// at their summit.
struct genomefixture {
  std::map<std::string, std::string> chroms;
  std::string narrowpeak;
  std::vector<planted> sites;
};

genomefixture makegenome(int count) {
  genomefixture g;
  std::mt19937_64 random(11);
  for (const char* name : {"chr1", "chr2"}) {
    std::string s = "AC";
    while (s.size() < 1500000) {
      const double gc = (s.size() / 50000) % 2 == 0 ? 0.35 : 0.55;
      // The letter after the last two: a CpG less often, as in genomes.
      const bool afterc = s.back() == 'C';
      const double u = static_cast<double>(random() % 1000000) / 1e6;
      const double g2 = afterc ? gc * 0.3 : gc;
      s += u < g2 / 2 ? 'G' : u < gc / 2 + g2 / 2 ? 'C' : u < (1 + gc / 2 + g2 / 2) / 2 ? 'A' : 'T';
    }
    g.chroms[name] = s;
  }
  for (int k = 0; k < count; ++k) {
    const std::string chrom = k % 2 ? "chr2" : "chr1";
    const long long start = 2000 + static_cast<long long>(random() % 1490000);
    const long long summit = 60 + static_cast<long long>(random() % 180);
    const char strand = k % 3 == 0 ? '-' : '+';
    const long long at = start + summit - static_cast<long long>(site.size() / 2);
    g.chroms[chrom].replace(at, site.size(), strand == '+' ? site : reversecomplement(site));
    g.sites.push_back({chrom, at, strand});
    g.narrowpeak += chrom + "\t" + std::to_string(start) + "\t" + std::to_string(start + 300) + "\tpeak" +
                    std::to_string(k) + "\t100\t" + strand + "\t5\t10\t8\t" + std::to_string(summit) + "\n";
  }
  return g;
}

std::string fasta(const genomefixture& g) {
  std::string out;
  for (const auto& [name, s] : g.chroms) {
    out += ">" + name + "\n";
    for (std::size_t at = 0; at < s.size(); at += 60) out += s.substr(at, 60) + "\n";
  }
  return out;
}

testsupport::runresult mokaru(const tempdir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command{"MOKARU_FREQFILES=" + sourcedir + "/FreqFiles", "MOKARU_MOTIFS=" + sourcedir + "/motifs",
                                   "HOME=" + dir.path(), testsupport::program("mokaru")};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::run("/usr/bin/env", command, dir.path());
}

TEST(PeakRegions, BedAndNarrowPeakLinesAndTheirWindows) {
  tempdir dir;
  dir.write("p.bed", "track name=x\n#c\nchr1\t100\t300\nchr1 500 700\nchr2\t10\t50\tn\t0\t-\n"
                     "chr3\t1000\t1400\tp\t9\t.\t1\t2\t3\t50\nchr3\t1000\t1400\tq\t9\t+\t1\t2\t3\t-1\n"
                     // BED12: its tenth column counts blocks, it is no summit.
                     "chr4\t0\t400\tg\t0\t+\t0\t400\t0\t1\t400,\t0,\n");
  std::vector<peaks::region> r;
  ASSERT_TRUE(peaks::readregions(dir.file("p.bed"), r, stderr));
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[5], 100)), "chr4:150-250(+)");
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[0], 100)), "chr1:150-250(+)");  // the centre
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[1], 0)), "chr1:500-700(+)");    // as given
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[2], 20)), "chr2:20-40(-)");
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[3], 200)), "chr3:950-1150(+)");  // the summit
  EXPECT_EQ(peaks::regionname(peaks::windowof(r[4], 200)), "chr3:1100-1300(+)");  // no summit: the centre
  for (const char* bad : {"chr1\t300\t100\n", "chr1\tx\t100\n", "chr1\t1\t100\tn\t0\t*\n",
                          "chr1\t0\t100\tn\t0\t+\t1\t1\t1\t500\n", "track only\n"}) {
    dir.write("bad.bed", bad);
    std::vector<peaks::region> none;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    EXPECT_FALSE(peaks::readregions(dir.file("bad.bed"), none, quiet)) << bad;
    std::fclose(quiet);
  }
}

TEST(PeaksMode, SitesComeBackInGenomeCoordinatesAgainstAGcMatchedControl) {
  tempdir dir;
  const genomefixture g = makegenome(150);
  // The genome compressed with bgzip, as genomes are distributed.
  {
    BGZF* out = bgzf_open(dir.file("genome.fa.gz").c_str(), "w");
    ASSERT_NE(out, nullptr);
    const std::string text = fasta(g);
    ASSERT_EQ(bgzf_write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(bgzf_close(out), 0);
  }
  // Two regions that cannot be read: off the end, and on a chromosome the genome lacks.
  dir.write("peaks.narrowPeak", g.narrowpeak + "chr1\t1499950\t1500000\tend\t1\t+\t1\t1\t1\t25\n" +
                                    "chrZ\t100\t400\tnone\t1\t+\t1\t1\t1\t50\n" + g.narrowpeak.substr(0, g.narrowpeak.find('\n') + 1));
  auto r = mokaru(dir, {"--genome", "genome.fa.gz", "peaks.narrowPeak", "SC", "small", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 of the 153 regions run off their chromosome's end and are left out: chr1:1499875-1500075(+)"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of the 153 regions lie on a chromosome the genome does not hold"), std::string::npos);
  EXPECT_NE(r.err.find("1 regions repeat another one's window"), std::string::npos);
  ASSERT_TRUE(dir.exists("genome.fa.gz.fai"));
  // Windows of one width: centrality is tested without --centred, and the page says why.
  EXPECT_NE(dir.read("peaks.narrowPeak.fa.summary.html").find("<dt>Centrality</dt><dd>tested: the sequences&#39; lengths"),
            std::string::npos);
  // Every planted site, on either strand, is a site of the first family in genome coordinates.
  const std::string bed = dir.read("peaks.narrowPeak.fa.sites.bed");
  std::set<std::string> lines;
  std::istringstream in(bed);
  for (std::string line; std::getline(in, line);) {
    std::istringstream cells(line);
    std::string chrom, start, end, name, score, strand;
    cells >> chrom >> start >> end >> name >> score >> strand;
    lines.insert(chrom + " " + start + " " + strand);
  }
  int found = 0;
  for (const planted& p : g.sites) found += lines.count(p.chrom + " " + std::to_string(p.start) + " " + p.strand) > 0;
  EXPECT_GE(found, 140) << bed.substr(0, 2000);
  // The control: two windows a peak, in the peaks' GC bins, none on a peak.
  std::vector<std::string> pnames, ptexts, cnames, ctexts;
  auto records = [&](const std::string& text, std::vector<std::string>& names, std::vector<std::string>& texts) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line[0] == '>') {
        names.push_back(line.substr(1));
        texts.emplace_back();
      } else {
        texts.back() += line;
      }
    }
  };
  records(dir.read("peaks.narrowPeak.fa"), pnames, ptexts);
  const std::string control = dir.read("peaks.narrowPeak.control.fa");
  records(control, cnames, ctexts);
  ASSERT_EQ(ptexts.size(), 150u);
  EXPECT_EQ(ctexts.size(), 300u);
  std::map<int, int> peakbins, controlbins;
  for (const std::string& t : ptexts) peakbins[peaks::gcbin(peaks::gcshare(t))] += 2;
  for (const std::string& t : ctexts) controlbins[peaks::gcbin(peaks::gcshare(t))] += 1;
  EXPECT_EQ(peakbins, controlbins);
  EXPECT_NE(dir.read("peaks.narrowPeak.fa.motifs.tsv").find("control: 300 random windows of genome.fa.gz matched to the "
                                                              "peaks' GC content"),
            std::string::npos);
  // A rerun draws the same control; another seed another one.
  ASSERT_EQ(mokaru(dir, {"--genome", "genome.fa.gz", "peaks.narrowPeak", "SC", "small", "S"}).status, 0);
  EXPECT_EQ(dir.read("peaks.narrowPeak.control.fa"), control);
  ASSERT_EQ(mokaru(dir, {"--genome", "genome.fa.gz", "--seed", "2", "-o", "other", "peaks.narrowPeak", "SC", "small"})
                .status,
            0);
  EXPECT_NE(dir.read("other/peaks.narrowPeak.control.fa"), control);
  // The control as the background too, and the regions as given.
  auto own = mokaru(dir, {"--genome", "genome.fa.gz", "--size", "given", "-o", "own", "peaks.narrowPeak", "control",
                          "small", "S"});
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_TRUE(dir.exists("own/peaks.narrowPeak.FreqFiles/CONTROL.8.freq"));
  std::vector<std::string> gnames, gtexts;
  records(dir.read("own/peaks.narrowPeak.fa"), gnames, gtexts);
  ASSERT_FALSE(gtexts.empty());
  // A code without a background is refused before any region is read or folder made.
  auto missing = mokaru(dir, {"--genome", "genome.fa.gz", "-o", "nope", "peaks.narrowPeak", "ZZ", "small"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(dir.exists("nope"));
  // As given, the region at the chromosome's end fits (its 50 bases).
  for (std::size_t k = 0; k < gtexts.size(); ++k)
    EXPECT_EQ(gtexts[k].size(), gnames[k] == "chr1:1499950-1500000(+)" ? 50u : 300u) << gnames[k];
}

}  // namespace
