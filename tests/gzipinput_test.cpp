// gzip-compressed FASTA input and Windows line ends: every analysis program
// reads them as it reads the plain file, and a damaged gzip file ends with a
// message and status 1.
#include <gtest/gtest.h>
#include <filesystem>

#include "testsupport.h"

using testsupport::tempdir;

namespace {

long long one(int) { return 1; }

// Eight sequences sharing CACGTGAC, with lower case, an N and a CRLF line.
const std::string fasta =
    ">s1 first\nttgCACGTGACaattgg\n>s2\nGGCACGTGACTT\r\n>s3\nACACGTGACA\nNNAT\n>s4\nTTTTCACGTGAC\n"
    ">s5\nCACGTGACGGG\n>s6\nATATATCACGTGAC\n>s7\nGCGCACGTGACC\n>s8\nCCCCACGTGACTTT\n";

std::string replaceall(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct programrun {
  std::string program;
  std::vector<std::string> args;     // with "IN" for the input name
  std::vector<std::string> reports;  // with "IN" for the input name
};

const programrun runs[] = {
    {"mokaruTFBS.out", {"-f", "IN", "-O", "XX", "-W", "8", "-e", "1", "-R", "50", "-S"},
     {"IN.mok", "IN.html", "IN.mix"}},
    {"adviser.out", {"IN", "S"}, {"IN.mok", "IN.html", "IN.sites.bed", "IN.motifs.tsv", "IN.meme"}},
    {"locator.out", {"IN", "CACGTGAC", "1"}, {"IN.CACGTGAC.mok", "IN.CACGTGAC.html"}},
    {"mokarulauncher.out", {"IN", "XX", "small", "S"}, {"IN.mok", "IN.html", "IN.mix"}},
};

std::vector<std::string> named(const std::vector<std::string>& words, const std::string& input) {
  std::vector<std::string> out;
  for (const std::string& w : words) out.push_back(replaceall(w, "IN", input));
  return out;
}

testsupport::runresult runprogram(const tempdir& dir, const programrun& r, const std::string& input) {
  return testsupport::run(testsupport::program(r.program), named(r.args, input), dir.path(),
                          "./" + r.program);
}

void prepare(const tempdir& dir) {
  testsupport::writefreqfiles(dir, "XX", one, one);
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    std::filesystem::copy_file(testsupport::program(name), dir.file(name));
}

TEST(GzipInput, EveryProgramGivesTheSameReportsForGzipAndCrlfAsForThePlainFile) {
  for (const programrun& r : runs) {
    tempdir dir;
    prepare(dir);
    dir.write("in.fa", fasta);
    // The gzip file is named as a user would name it, but it is the magic
    // bytes, not the name, that tell it apart: one copy has no .gz suffix.
    dir.write("in.fa.gz", testsupport::gzipped(fasta));
    dir.write("packed", testsupport::gzipped(fasta));
    // Every line ended by CR LF, as Windows writes them.
    const std::string crlf = replaceall(replaceall(fasta, "\r\n", "\n"), "\n", "\r\n");
    dir.write("crlf.fa", crlf);
    dir.write("crlf.fa.gz", testsupport::gzipped(crlf));
    const std::string mix = "1) CACGTGAC 1.00 1\n1) CACGTG 0.90 1\n";
    for (const char* name : {"in.fa", "in.fa.gz", "packed", "crlf.fa", "crlf.fa.gz"})
      dir.write(std::string(name) + ".mix", mix);
    auto plain = runprogram(dir, r, "in.fa");
    ASSERT_EQ(plain.status, 0) << r.program << "\n" << plain.err;
    for (const std::string input : {"in.fa.gz", "packed", "crlf.fa", "crlf.fa.gz"}) {
      auto packed = runprogram(dir, r, input);
      ASSERT_EQ(packed.status, 0) << r.program << "\n" << packed.err;
      EXPECT_EQ(testsupport::maskelapsed(replaceall(packed.out, input, "in.fa")),
                testsupport::maskelapsed(plain.out))
          << r.program;
      EXPECT_EQ(replaceall(packed.err, input, "in.fa"), plain.err) << r.program;
      for (const std::string& report : r.reports) {
        const std::string mine = named({report}, input)[0];
        ASSERT_TRUE(dir.exists(mine)) << r.program << " " << mine;
        EXPECT_EQ(testsupport::maskelapsed(replaceall(dir.read(mine), input, "in.fa")),
                  testsupport::maskelapsed(dir.read(named({report}, "in.fa")[0])))
            << r.program << " " << mine;
      }
    }
  }
}

TEST(GzipInput, ADamagedFileEndsWithAMessageAndStatusOne) {
  const std::string whole = testsupport::gzipped(fasta);
  std::string flipped = whole;
  flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x55);
  const std::pair<std::string, std::string> damages[] = {
      {"cut", whole.substr(0, whole.size() - 12)},
      {"flipped", flipped},
  };
  for (const programrun& r : runs) {
    for (const auto& [kind, bytes] : damages) {
      tempdir dir;
      prepare(dir);
      dir.write("in.fa.gz", bytes);
      dir.write("in.fa.gz.mix", "1) CACGTGAC 1.00 1\n");
      auto result = runprogram(dir, r, "in.fa.gz");
      EXPECT_EQ(result.status, 1) << r.program << " " << kind << "\n" << result.err;
      EXPECT_NE(result.err.find("\nCannot read input file in.fa.gz: "), std::string::npos)
          << r.program << " " << kind << "\n" << result.err;
    }
  }
}

}  // namespace
