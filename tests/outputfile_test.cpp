// Writing the reports and exports (common/outputfile), in every program:
// a failed write is an error naming the file, a replaced file is never
// written through a link nor left cut, and a signal removes the new file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include "outputfile.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Handed to writefreqfiles in both callback places. It gives 1 whatever the argument, so neither
// table gets a favoured entry from it.
long long one(int) { return 1; }

// ACGTAC occurs in both records, at offset 0 in s1 and offset 2 in s2, so a search for it has a
// site in each sequence.
const char* fasta = ">s1\nACGTACGTTTGCA\n>s2\nTTACGTACGAAT\n";

TEST(WriteFailures, AFailedWriteGivesAMessageNamingTheFileAndStatusOne) {
  // Under a limit of a few kilobytes (standard error stays below it), an
  // appended report already past the limit fails at its first write, and a
  // replaced report fails once it grows past it and leaves nothing behind.
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::string full;     // the file whose writes fail
    // Chooses the set-up: true puts filler in the file beforehand, false enlarges the input so
    // that the report itself outgrows the limit.
    bool appended;
    std::string absent;   // a word that success would have written
  };
  const row rows[] = {
      {"mokaruTFBS.out", {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}, "in.fa.mix",
       true, "Output written"},
      {"mokaruTFBS.out", {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"}, "in.fa.html",
       true, "Output written"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.mok", true, "Job completed"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.html", true, "Job completed"},
      {"locator.out", {"in.fa", "ACGTAC", "1"}, "in.fa.ACGTAC.mok", false, "@"},
      {"mokarulauncher.out", {"in.fa", "XX", "small"}, "in.fa.html", true, "Running adviser"},
  };
  for (const row& r : rows) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    std::string input = fasta;
    // Each pass doubles the text, so 2 records become 2 * 2^7 = 256, with ACGTAC in each of them.
    if (!r.appended)
      for (int copy = 0; copy < 7; ++copy) input += input;  // a report of many sites
    dir.write("in.fa", input);
    // Written before the filler, since the first row's full file is this same list and must end up
    // past the limit.
    dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n1) ACGTACGT 2.00 2\n");
    // A stub finder that adds a line to calls.log when run; if that file is missing afterwards,
    // nothing started the stub.
    testsupport::makeexecutable(dir, "mokaruTFBS.out", "#!/bin/sh\necho run >> calls.log\n");
    if (r.appended) dir.write(r.full, std::string(16384, '#'));
    auto result = testsupport::runlimited(4, testsupport::program(r.program), r.args, dir);
    EXPECT_EQ(result.status, 1) << r.program << " " << r.full << "\n" << result.err;
    // "File too large" is the system's text for EFBIG. Passing a file-size limit also raises
    // SIGXFSZ, which ends a process by default, so exit status 1 with this message requires the
    // program to survive that signal.
    EXPECT_NE(result.err.find("\nCannot write file " + r.full + ": File too large\n"), std::string::npos)
        << r.program << "\n" << result.err;
    EXPECT_EQ(result.err.find(r.absent), std::string::npos) << r.program << "\n" << result.err;
    EXPECT_FALSE(dir.exists("calls.log")) << "the launcher went on after a failed write";
    EXPECT_TRUE(testsupport::namesstarting(dir.path(), ".").empty()) << r.program << " left a new file behind";
  }
}

TEST(Symlinks, FilesReplacedWholeAreNeverWrittenThroughALink) {
  tempdir dir;
  dir.write("victim", "precious\n");
  const std::string victim = dir.file("victim");
  const std::string example = "MET_up800_noorf.fa";
  const std::vector<std::string> replaced = {".meme", ".transfac", ".sites.bed", ".sites.gff",
                                             ".motifs.tsv", ".motifs.json", ".summary.html"};
  for (const std::string& suffix : replaced)
    std::filesystem::create_symlink(victim, dir.file(example + suffix));
  // The folder has to exist before links can be made in it.
  std::filesystem::create_directories(dir.file("FreqFiles"));
  for (const char* name : {"ZZ.8.freq", "ZZ.6.freq"})
    std::filesystem::create_symlink(victim, dir.file(std::string("FreqFiles/") + name));
  std::filesystem::create_symlink(victim, dir.file(example + ".CACGTG.mok"));
  std::filesystem::create_symlink(victim, dir.file(example + ".CACGTG.html"));

  // This run comes first because the locator and freqmaker runs below read the example by name
  // from the same folder, and the test does not put it there itself.
  auto r = testsupport::runshippedexample(dir, MOKARU_SOURCE_DIR, example);
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::run(testsupport::program("locator.out"), {example, "CACGTG", "1"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", example}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(dir.read("victim"), "precious\n");
  std::vector<std::string> written;
  for (const std::string& suffix : replaced) written.push_back(example + suffix);
  for (const char* name : {"FreqFiles/ZZ.8.freq", "FreqFiles/ZZ.6.freq"}) written.push_back(name);
  written.push_back(example + ".CACGTG.mok");
  written.push_back(example + ".CACGTG.html");
  for (const std::string& name : written) {
    // symlink_status looks at the name itself; status would follow a remaining link to the victim
    // and report a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(name))))
        << name;
    // The victim's text is 9 bytes, eight letters and a newline, so a larger size shows that a
    // real report now stands under the name.
    EXPECT_GT(std::filesystem::file_size(dir.file(name)), 9u) << name;
  }
  EXPECT_TRUE(testsupport::namesstarting(dir.path(), ".").empty());
}

TEST(Symlinks, AppendedReportsAndTheMotifListRefuseALink) {
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::string linked;
  };
  const std::vector<std::string> finder = {"-f", "in.fa", "-O", "XX", "-W", "6", "-e", "1", "-R", "50"};
  const row rows[] = {
      {"mokaruTFBS.out", finder, "in.fa.mix"},
      {"mokaruTFBS.out", finder, "in.fa.mok"},
      {"mokaruTFBS.out", finder, "in.fa.html"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.mok"},
      {"adviser.out", {"in.fa", "S"}, "in.fa.html"},
      {"mokarulauncher.out", {"in.fa", "XX", "small"}, "in.fa.mix"},
      {"mokarulauncher.out", {"in.fa", "XX", "small"}, "in.fa.mok"},
      {"mokarulauncher.out", {"in.fa", "XX", "small"}, "in.fa.html"},
  };
  for (const row& r : rows) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    dir.write("in.fa", fasta);
    dir.write("victim", "precious\n");
    // Skipped when the list is the name under test, because create_symlink throws if the name
    // already exists.
    if (r.linked != "in.fa.mix") dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
    testsupport::makeexecutable(dir, "mokaruTFBS.out", "#!/bin/sh\necho run >> calls.log\n");
    std::filesystem::create_symlink(dir.file("victim"), dir.file(r.linked));
    auto result = testsupport::run(testsupport::program(r.program), r.args, dir.path());
    EXPECT_EQ(result.status, 1) << r.program << " " << r.linked << "\n" << result.err;
    EXPECT_NE(result.err.find(r.linked + " is a symbolic link: the suite does not write through links\n"),
              std::string::npos)
        << r.program << "\n" << result.err;
    EXPECT_EQ(dir.read("victim"), "precious\n") << r.program << " " << r.linked;
    // For the launcher rows this shows that the link was refused before the finder was started,
    // even when the linked name is the HTML report.
    EXPECT_FALSE(dir.exists("calls.log"));
  }
}

TEST(Interrupted, ASignalRemovesTheNewFileAndKeepsTheOldOne) {
  tempdir dir;
  dir.write("out.meme", "old\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // As a terminal's program has them (a background job ignores SIGINT).
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      // Comes after the reset to SIG_DFL, which would otherwise undo whatever handlers this call
      // installs.
      mokaru::removetemporariesonsignal();
      mokaru::outputfile f;
      if (!f.open(dir.file("out.meme"), "w")) _exit(2);
      std::fputs(std::string(10000, 'x').c_str(), f.get());
      // Pushes the bytes out of the stdio buffer, so that a partly written new file is on disk
      // when the signal arrives.
      std::fflush(f.get());
      raise(sig);
      // Reached only if the signal did not end the process; a normal exit then fails the
      // WIFSIGNALED check in the parent.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.read("out.meme"), "old\n");
    EXPECT_TRUE(testsupport::namesstarting(dir.path(), ".").empty()) << sig;
  }
}

}  // namespace
