// Reading the input files (common/inputfile, fastarecords and the programs'
// readers): gzip-compressed FASTA and Windows line ends read as the plain
// file, a damaged gzip file, an endless line, a record past the length
// limit, and an input replaced between the two passes.
#include <gtest/gtest.h>
#include <filesystem>

#include "fastainput.h"
#include "seqreader.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Ignores its argument, so the XX frequency files made with it favour no oligo over another.
long long one(int) { return 1; }

// Eight sequences sharing CACGTGAC, with lower case, an N and a CRLF line.
const std::string fasta =
    ">s1 first\nttgCACGTGACaattgg\n>s2\nGGCACGTGACTT\r\n>s3\nACACGTGACA\nNNAT\n>s4\nTTTTCACGTGAC\n"
    ">s5\nCACGTGACGGG\n>s6\nATATATCACGTGAC\n>s7\nGCGCACGTGACC\n>s8\nCCCCACGTGACTTT\n";

// The search resumes behind the inserted text. Without that, turning "\n" into "\r\n" would find
// the same newline again and never end. The text to replace must not be empty.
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

// Each row is one way of starting a program together with the reports that must come out the same
// for every form of the input. The placeholder stands inside the report names too, because they
// are built from the input name.
const programrun runs[] = {
    {"mokaruTFBS.out", {"-f", "IN", "-O", "XX", "-W", "8", "-e", "1", "-R", "50", "-S"},
     {"IN.mok", "IN.html", "IN.mix"}},
    {"adviser.out", {"IN", "S"}, {"IN.mok", "IN.html", "IN.sites.bed", "IN.motifs.tsv", "IN.meme"}},
    {"locator.out", {"IN", "CACGTGAC", "1"}, {"IN.CACGTGAC.mok", "IN.CACGTGAC.html"}},
    {"mokarulauncher.out", {"IN", "XX", "small", "S"}, {"IN.mok", "IN.html", "IN.mix"}},
};

// Replaces the placeholder anywhere in a word, not only when it is the whole word: "IN.sites.bed"
// becomes "packed.sites.bed" for the input packed.
std::vector<std::string> named(const std::vector<std::string>& words, const std::string& input) {
  std::vector<std::string> out;
  for (const std::string& w : words) out.push_back(replaceall(w, "IN", input));
  return out;
}

testsupport::runresult runprogram(const tempdir& dir, const programrun& r, const std::string& input) {
  return testsupport::run(testsupport::program(r.program), named(r.args, input), dir.path(),
                          "./" + r.program);
}

// Call it once per directory: copy_file throws when the target already exists.
void prepare(const tempdir& dir) {
  testsupport::writefreqfiles(dir, "XX", one, one);
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    std::filesystem::copy_file(testsupport::program(name), dir.file(name));
}

// The run on in.fa is the reference. The other forms run in the same directory, where their
// differing names keep the reports apart, and each output is compared after its input name is
// turned back into in.fa and the elapsed times are masked.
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
    // The inner replacement first takes away the CR that s2 already carries; otherwise that line
    // would end in two CRs and a newline.
    dir.write("crlf.fa", crlf);
    dir.write("crlf.fa.gz", testsupport::gzipped(crlf));
    // Every form of the input gets the same .mix beside it, so a program that starts from one has
    // equal data in each run.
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
      // Standard error is compared without masking, so a warning that appears for just one form of
      // the input, for instance about a stray CR, fails here.
      EXPECT_EQ(replaceall(packed.err, input, "in.fa"), plain.err) << r.program;
      for (const std::string& report : r.reports) {
        const std::string mine = named({report}, input)[0];
        ASSERT_TRUE(dir.exists(mine)) << r.program << " " << mine;
        // The runs may fall in different minutes: the tables' dates are left out.
        EXPECT_EQ(testsupport::undated(testsupport::maskelapsed(replaceall(dir.read(mine), input, "in.fa"))),
                  testsupport::undated(testsupport::maskelapsed(dir.read(named({report}, "in.fa")[0]))))
            << r.program << " " << mine;
      }
    }
  }
}

// Both kinds of damage leave the start of the file intact, so it is still recognised as gzip and
// the fault shows only while it is being unpacked.
TEST(GzipInput, ADamagedFileEndsWithAMessageAndStatusOne) {
  const std::string whole = testsupport::gzipped(fasta);
  std::string flipped = whole;
  // XOR with a mask other than zero is certain to change the byte, whatever value the compressor
  // put there.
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
      // With this in place, a missing .mix cannot be the reason for the failure.
      dir.write("in.fa.gz.mix", "1) CACGTGAC 1.00 1\n");
      auto result = runprogram(dir, r, "in.fa.gz");
      EXPECT_EQ(result.status, 1) << r.program << " " << kind << "\n" << result.err;
      // The text stops before the reason, since a cut file and a corrupted one may be reported
      // differently.
      EXPECT_NE(result.err.find("\nCannot read input file in.fa.gz: "), std::string::npos)
          << r.program << " " << kind << "\n" << result.err;
    }
  }
}

// /dev/zero delivers NUL bytes for ever and no newline, so a reader that collects a whole line
// grows until memory is refused. The limit of 768 MiB brings that about quickly and without
// burdening the machine.
TEST(EndlessInput, ALineThatNeverEndsEndsWithAMessageNotAnAbort) {
  if (testsupport::addresssanitizer()) GTEST_SKIP() << "a memory limit cannot apply under ASan";
  struct row {
    std::string program;
    std::vector<std::string> args;
  };
  const row rows[] = {
      {"mokaruTFBS.out", {"-f", "/dev/zero", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}},
      {"adviser.out", {"/dev/zero"}},
      {"locator.out", {"/dev/zero", "ACGTAC", "1"}},
      {"freqmaker.out", {"ZZ", "/dev/zero"}},
  };
  for (const row& r : rows) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    auto result = testsupport::run(testsupport::program(r.program), r.args, dir.path(), "",
                                   768ull << 20);
    EXPECT_EQ(result.status, 1) << r.program << "\n" << result.err;
    EXPECT_NE(result.err.find("Out of memory"), std::string::npos) << r.program << result.err;
  }
}

TEST(LongSequences, ARecordPastTheLimitIsRefusedNamingTheLimit) {
  // 1,100 gzip members of 1,000 lines of 999 letters: 1,098,900,000 letters
  // in one record (more than 2^30), in a file of about a megabyte.
  tempdir dir;
  std::string lines;
  for (int k = 0; k < 1000; ++k) lines += std::string(999, 'a') + "\n";
  const std::string member = testsupport::gzipped(lines);
  std::string file = testsupport::gzipped(">long\n");
  for (int k = 0; k < 1100; ++k) file += member;
  dir.write("in.fa.gz", file);
  dir.write("in.fa.gz.mix", "1) ACGTAC 2.00 1\n");
  // Refused once the record passes the limit: no more is held than a
  // sequence at the limit needs (its text, then its reverse complement).
  const unsigned long long limit = testsupport::addresssanitizer() ? 0 : 3ull << 30;
  for (const auto& [program, args] :
       {std::pair<std::string, std::vector<std::string>>{"locator.out", {"in.fa.gz", "ACGTAC", "1", "S"}},
        {"adviser.out", {"in.fa.gz", "S"}}}) {
    auto r = testsupport::run(testsupport::program(program), args, dir.path(), "", limit);
    EXPECT_EQ(r.status, 1) << program << "\n" << r.err;
    EXPECT_NE(r.err.find("\nSequence 1 of in.fa.gz holds more than 1073741823 characters, the most "
                         "one sequence may hold\n"),
              std::string::npos)
        << program << "\n" << r.err;
  }
}

// The motif finder reads its input once, from the file its checks opened:
// the name may be gone by then. (The adviser and the locator read theirs
// in one pass too, from its name.)
TEST(ReplacedInput, TheFinderReadsTheFileItOpenedOnce) {
  tempdir dir;
  dir.write("in.fa", ">a\nACGT\n>b\nACGTACGT\n");
  finder::seqstore store;
  std::FILE* err = std::tmpfile();
  mokaru::inputfile opened(dir.file("in.fa"));
  std::filesystem::remove(dir.file("in.fa"));
  ASSERT_EQ(finder::readfasta(opened, dir.file("in.fa"), 0, store, err), mokaru::proceed) << testsupport::capture(err);
  EXPECT_EQ(store.lens, (std::vector<int>{4, 8}));
}

}  // namespace
