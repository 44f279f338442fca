// Failures that must never look like success: write errors, endless input,
// NUL bytes, input replaced while it is read, concurrent analyses, and motif
// lists holding numbers out of range.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include "fastainput.h"
#include "motiflist.h"
#include "outputfile.h"
#include "seqreader.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Ignores its argument, so the background tables made through it do not depend on the oligo; these
// tests need the tables to exist, not to be realistic.
long long one(int) { return 1; }

// 35 bytes in two records of 13 and 12 letters. Both hold ACGTAC, but only s1 holds ACGTACGT as
// written, which is why the lists below can name a 6-mer and an 8-mer.
const char* fasta = ">s1\nACGTACGTTTGCA\n>s2\nTTACGTACGAAT\n";

// The script must be written first, as permissions throws on a missing file. The mode is replaced,
// not added to, so the script ends up readable, writable and executable for its owner alone.
void makeexecutable(const tempdir& dir, const std::string& name, const std::string& script) {
  dir.write(name, script);
  std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
}

// Runs `program` under a file-size limit of `blocks` (the shell's units), so
// that a write that would make a file larger fails.
testsupport::runresult runlimited(int blocks, const std::string& program,
                                  const std::vector<std::string>& args, const tempdir& dir) {
  // The program becomes $0 and its arguments "$@", so none of them needs quoting. The limit is
  // inherited through exec, which also replaces the shell, so the status is the program's own.
  // Shells count in 512 or 1024 bytes: 4 blocks are 2048 or 4096 bytes.
  std::vector<std::string> shell{"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
                                 program};
  shell.insert(shell.end(), args.begin(), args.end());
  return testsupport::run("/bin/sh", shell, dir.path());
}

// The files of a folder whose names start with `prefix`.
std::vector<std::string> namesstarting(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  // Looks at one level only, in no particular order. The iterator leaves out "." and "..", so the
  // prefix "." matches just hidden entries, and an empty result means that no new file was left in
  // the folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with start position 0 can match only at the front, so this tests the prefix without
    // searching the rest of the name.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(WriteFailures, AFailedWriteGivesAMessageNamingTheFileAndStatusOne) {
  // Under a limit of a few kilobytes (standard error stays below it), an
  // appended report already past the limit fails at its first write, and a
  // replaced report fails once it grows past it and leaves nothing behind.
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::string full;     // the file whose writes fail
    // Appended files already have contents when the program starts, so the test can fill them
    // beforehand. A replaced file starts empty, and only a long enough report can reach the limit.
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
    // Seven doublings make 35 * 128 = 4480 bytes and 256 records. The test writes this input
    // itself, outside the limit, which binds only the program started by runlimited.
    if (!r.appended)
      for (int copy = 0; copy < 7; ++copy) input += input;  // a report of many sites
    dir.write("in.fa", input);
    dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n1) ACGTACGT 2.00 2\n");
    makeexecutable(dir, "mokaruTFBS.out", "#!/bin/sh\necho run >> calls.log\n");
    // 16384 bytes exceed the limit in either block size, so the first byte added fails. In the
    // first row this goes to in.fa.mix, and so has to follow the writing of the motif list above.
    if (r.appended) dir.write(r.full, std::string(16384, '#'));
    auto result = runlimited(4, testsupport::program(r.program), r.args, dir);
    EXPECT_EQ(result.status, 1) << r.program << " " << r.full << "\n" << result.err;
    EXPECT_NE(result.err.find("\nCannot write file " + r.full + ": File too large\n"), std::string::npos)
        << r.program << "\n" << result.err;
    // Status and message are not enough: a program could report the failure and still announce
    // success, or, for the launcher, go on to announce its next stage.
    EXPECT_EQ(result.err.find(r.absent), std::string::npos) << r.program << "\n" << result.err;
    EXPECT_FALSE(dir.exists("calls.log")) << "the launcher went on after a failed write";
    EXPECT_TRUE(namesstarting(dir.path(), ".").empty()) << r.program << " left a new file behind";
  }
}

// The 12 letters give only 5 windows of length 8, so it is the size of the table, not of the
// input, that passes the limit. The old table must survive because the new one is not written in
// its place.
TEST(WriteFailures, FreqmakerLeavesNoCutFileAndKeepsTheOldOne) {
  tempdir dir;
  dir.write("in.fa", ">a\nACGTACGTACGT\n");
  dir.write("FreqFiles/ZZ.8.freq", "old\n");
  auto r = runlimited(4, testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write file FreqFiles/ZZ.8.freq: File too large"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("FreqFiles/ZZ.8.freq"), "old\n");
  // The two tables belong together: when the 8-mer table fails, no 6-mer table may appear beside
  // the old 8-mer one.
  EXPECT_FALSE(dir.exists("FreqFiles/ZZ.6.freq"));
  // Searched in FreqFiles and not in the working folder, since the new file is expected beside the
  // one it would replace.
  EXPECT_TRUE(namesstarting(dir.file("FreqFiles"), ".").empty());
}

// Makes one export out of several fail and checks that the exports form a unit: either the whole
// set appears or none of it.
TEST(WriteFailures, AnExportThatCannotBeWrittenTakesTheOthersWithIt) {
  tempdir dir;
  dir.write("in.fa", fasta);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n1) ACGTACGT 2.00 2\n");
  // A file cannot be renamed over a directory, and the entry inside keeps the directory from being
  // removed as an empty one, so this export fails whatever the user's rights are.
  std::filesystem::create_directories(dir.file("in.fa.motifs.json/taken"));  // cannot be replaced
  auto r = testsupport::run(testsupport::program("adviser.out"), {"in.fa", "S"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot write file in.fa.motifs.json"), std::string::npos) << r.err;
  // Nothing stood in the way of these names, so their absence comes from the failure of the JSON
  // export alone.
  for (const char* suffix : {".meme", ".transfac", ".sites.bed", ".sites.gff", ".motifs.tsv", ".summary.html"})
    EXPECT_FALSE(dir.exists(std::string("in.fa") + suffix)) << suffix;
  EXPECT_TRUE(namesstarting(dir.path(), ".").empty());
}

// Each output name starts as a link to one victim file. After the three programs have run, the
// victim must be unchanged and each name must be a regular file of its own.
TEST(Symlinks, FilesReplacedWholeAreNeverWrittenThroughALink) {
  tempdir dir;
  dir.write("victim", "precious\n");
  const std::string victim = dir.file("victim");
  const std::string example = "MET_up800_noorf.fa";
  const std::vector<std::string> replaced = {".meme", ".transfac", ".sites.bed", ".sites.gff",
                                             ".motifs.tsv", ".motifs.json", ".summary.html"};
  for (const std::string& suffix : replaced)
    std::filesystem::create_symlink(victim, dir.file(example + suffix));
  std::filesystem::create_directories(dir.file("FreqFiles"));
  for (const char* name : {"ZZ.8.freq", "ZZ.6.freq"})
    std::filesystem::create_symlink(victim, dir.file(std::string("FreqFiles/") + name));
  std::filesystem::create_symlink(victim, dir.file(example + ".CACGTG.mok"));
  std::filesystem::create_symlink(victim, dir.file(example + ".CACGTG.html"));

  auto r = testsupport::runshippedexample(dir, MOKARU_SOURCE_DIR, example);
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::run(testsupport::program("locator.out"), {example, "CACGTG", "1"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", example}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  // Read once after the three runs, so one comparison covers the exports, the locator's reports
  // and the frequency tables.
  EXPECT_EQ(dir.read("victim"), "precious\n");
  std::vector<std::string> written;
  for (const std::string& suffix : replaced) written.push_back(example + suffix);
  for (const char* name : {"FreqFiles/ZZ.8.freq", "FreqFiles/ZZ.6.freq"}) written.push_back(name);
  written.push_back(example + ".CACGTG.mok");
  written.push_back(example + ".CACGTG.html");
  for (const std::string& name : written) {
    // The status of the name itself is needed here: following a link that was left in place would
    // find the victim, a regular file, and pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(name))))
        << name;
    EXPECT_GT(std::filesystem::file_size(dir.file(name)), 9u) << name;
  }
  EXPECT_TRUE(namesstarting(dir.path(), ".").empty());
}

// A file that is added to cannot simply be swapped for a new one, so here the programs must stop
// with status 1 when the name is a link, instead of replacing it as in the previous test.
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
    if (r.linked != "in.fa.mix") dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
    makeexecutable(dir, "mokaruTFBS.out", "#!/bin/sh\necho run >> calls.log\n");
    std::filesystem::create_symlink(dir.file("victim"), dir.file(r.linked));
    auto result = testsupport::run(testsupport::program(r.program), r.args, dir.path());
    EXPECT_EQ(result.status, 1) << r.program << " " << r.linked << "\n" << result.err;
    EXPECT_NE(result.err.find(r.linked + " is a symbolic link: the suite does not write through links\n"),
              std::string::npos)
        << r.program << "\n" << result.err;
    // Also catches a program that refuses the link only after opening it in a mode that empties
    // the target.
    EXPECT_EQ(dir.read("victim"), "precious\n") << r.program << " " << r.linked;
    EXPECT_FALSE(dir.exists("calls.log"));
  }
}

// A child process starts to replace out.meme and is stopped by a signal before it finishes. The
// old contents must still be there after each round, as the next signal is tried on the same file.
TEST(Interrupted, ASignalRemovesTheNewFileAndKeepsTheOldOne) {
  tempdir dir;
  dir.write("out.meme", "old\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // As a terminal's program has them (a background job ignores SIGINT).
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      mokaru::removetemporariesonsignal();
      mokaru::outputfile f;
      // The child leaves through _exit on each path, so it does not run the test program's exit
      // handlers or flush output buffers copied by fork. Status 2 marks a file that could not be
      // opened.
      if (!f.open(dir.file("out.meme"), "w")) _exit(2);
      std::fputs(std::string(10000, 'x').c_str(), f.get());
      std::fflush(f.get());
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The cleaning up must not swallow the signal: the process still has to die of it, so that a
    // shell or parent sees the real cause.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.read("out.meme"), "old\n");
    EXPECT_TRUE(namesstarting(dir.path(), ".").empty()) << sig;
  }
}

// /dev/zero yields NUL bytes without end and never a newline, so a line reader keeps growing its
// buffer. The limit of 768 << 20 = 805306368 bytes makes the allocation fail early instead of
// using up the machine's memory.
TEST(EndlessInput, ALineThatNeverEndsEndsWithAMessageNotAnAbort) {
  // AddressSanitizer reserves a huge range of address space at start-up, so a program built with
  // it could not even start under such a limit.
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
    // An uncaught allocation failure would end in abort, a death by signal without this text;
    // status 1 together with the message shows that it was caught and reported.
    EXPECT_NE(result.err.find("Out of memory"), std::string::npos) << r.program << result.err;
  }
}

TEST(EndlessInput, TheExportsReadABackgroundThatIsADeviceNoFurther) {
  if (testsupport::addresssanitizer()) GTEST_SKIP() << "a memory limit cannot apply under ASan";
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  // writefreqfiles has already made this table, and a link cannot be created over an existing
  // name.
  std::filesystem::remove(dir.file("FreqFiles/XX.6.freq"));
  std::filesystem::create_symlink("/dev/zero", dir.file("FreqFiles/XX.6.freq"));
  dir.write("in.fa", fasta);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
  // env sets the variable for the adviser alone, so the test process and the tests after it keep
  // their own environment.
  auto r = testsupport::run("/usr/bin/env", {"MOKARU_SPECIES=XX", testsupport::program("adviser.out"), "in.fa"},
                            dir.path(), "", 768ull << 20);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(dir.exists("in.fa.meme"));  // its letters from the input instead
  // The export must not name the table as the source of its letter frequencies when they were not
  // taken from it.
  EXPECT_EQ(dir.read("in.fa.meme").find("XX.6.freq"), std::string::npos);
}

TEST(LongSequences, ARecordPastTheLimitIsRefusedNamingTheLimit) {
  // 1,100 gzip members of 1,000 lines of 999 letters: 1,098,900,000 letters
  // in one record (more than 2^30), in a file of about a megabyte.
  tempdir dir;
  std::string lines;
  for (int k = 0; k < 1000; ++k) lines += std::string(999, 'a') + "\n";
  // Members of a gzip file unpack one after another as a single stream, so one compressed block
  // can be repeated. At 999000 letters each, the record passes the limit of 2^30 - 1 = 1073741823
  // within member 1075.
  const std::string member = testsupport::gzipped(lines);
  std::string file = testsupport::gzipped(">long\n");
  for (int k = 0; k < 1100; ++k) file += member;
  dir.write("in.fa.gz", file);
  dir.write("in.fa.gz.mix", "1) ACGTAC 2.00 1\n");
  // The 805306368 bytes allowed are fewer than the record's letters, so a reader that kept them
  // all at a byte each would run out of memory before it could give the message expected below.
  const unsigned long long limit = testsupport::addresssanitizer() ? 0 : 768ull << 20;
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

// The explicit length of 30 is needed because a plain C string would end at the NUL; it reaches
// the last T and leaves out the final newline.
TEST(NulBytes, FreqmakerReadsTheLineWholeAndBreaksWindowsAtTheNul) {
  tempdir dir;
  // ACGTAC, then a NUL, then GTACGTAC on the same line; then a record of
  // eight letters: 8-mers GTACGTAC and ACGTACGT, 6-mers 1 + 3 + 3.
  dir.write("in.fa", std::string(">s\nACGTAC\0GTACGTAC\n>t\nACGTACGT\n", 30));
  auto r = testsupport::run(testsupport::program("freqmaker.out"), {"ZZ", "in.fa"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Stopping at the NUL would give 1 8-mer and 4 6-mers; dropping it and joining the 14 letters
  // would give 8 and 12. Only a break in the windows gives 0 + 1 + 1 = 2 and 1 + 3 + 3 = 7.
  EXPECT_NE(r.err.find("2 records read, 0 duplicates skipped; 2 8-mer and 7 6-mer windows"),
            std::string::npos)
      << r.err;
}

// Imitates a file that changes between two passes by counting one file and loading another.
// fewer.fa has 1 record where 3 were counted; longer.fa has 3, but its second has 8 letters
// instead of 4.
TEST(ReplacedInput, TheLoadingPassMustFindWhatTheCountingPassCounted) {
  tempdir dir;
  dir.write("counted.fa", ">a\nACGT\n>b\nACGT\n>c\nACGT\n");
  dir.write("fewer.fa", ">a\nACGT\n");
  dir.write("longer.fa", ">a\nACGT\n>b\nACGTACGT\n>c\nACGT\n");
  for (const char* replaced : {"fewer.fa", "longer.fa"}) {
    finder::seqstore store;
    std::FILE* err = std::tmpfile();
    mokaru::inputfile first(dir.file("counted.fa"));
    const int status = finder::readfasta(first, dir.file(replaced), 0, store, err);
    const std::string message = testsupport::capture(err);
    if (std::string(replaced) == "fewer.fa") {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(message, "\nInput file " + dir.file(replaced) + " changed while it was read\n");
    }
    // The adviser's reader also compares the lengths.
    oligoscan::seqstore astore;
    // A new stream, so that the comparison with the whole captured text sees only what the
    // adviser's reader wrote.
    err = std::tmpfile();
    // The counts and lengths stay in astore, and loadseqs checks the second file against them, so
    // this call has to come first and succeed.
    ASSERT_EQ(oligoscan::measureseqs(dir.file("counted.fa"), astore, err), mokaru::proceed);
    EXPECT_EQ(oligoscan::loadseqs(dir.file(replaced), astore, err), 1) << replaced;
    EXPECT_EQ(testsupport::capture(err), "\nInput file " + dir.file(replaced) + " changed while it was read\n");
  }
}

TEST(ConcurrentAnalyses, ASecondAnalysisOfTheSameInputIsRefused) {
  tempdir dir;
  testsupport::writefreqfiles(dir, "XX", one, one);
  dir.write("in.fa", fasta);
  dir.write("in.fa.mix", "1) ACGTAC 2.00 1\n");
  for (const char* name : {"mokaruTFBS.out", "adviser.out"})
    makeexecutable(dir, name, "#!/bin/sh\necho run >> calls.log\n");
  // The lock is on the motif list itself. flock belongs to an open file description, so the
  // launcher's own opening of the same file conflicts with this one.
  const int held = open(dir.file("in.fa.mix").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // the first analysis
  auto r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                            dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nAnother analysis of in.fa is running (its motif list in.fa.mix is in use)\n");
  // The refused launcher must not have emptied or extended the list, which belongs to the analysis
  // that holds the lock.
  EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 2.00 1\n");
  EXPECT_FALSE(dir.exists("in.fa.html"));
  EXPECT_FALSE(dir.exists("calls.log"));
  close(held);  // once it is over, the next one runs
  r = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                       dir.path(), "mokarulauncher.out");
  EXPECT_EQ(r.status, 0) << r.err;
  // Two runs of the finder and one of the adviser, both stubs writing the same word.
  EXPECT_EQ(dir.read("calls.log"), "run\nrun\nrun\n");
}

// Starts the launcher's small analysis of in.fa in `dir` without waiting.
pid_t startlauncher(const tempdir& dir) {
  const std::string program = testsupport::program("mokarulauncher.out");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    // As a terminal's program has them (a background job ignores SIGINT).
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The cast matters: execl takes a variable argument list, and its end must be passed as a null
    // pointer of pointer type.
    execl(program.c_str(), "mokarulauncher.out", "in.fa", "XX", "small", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for `name` to appear in `dir`.
bool appears(const tempdir& dir, const std::string& name, double seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (dir.exists(name)) return true;
    usleep(20000);
  }
  return dir.exists(name);
}

// Kills the launcher while its finder is at work, then starts the analysis again. Either the
// finder dies too, or it keeps the lock, so that a rerun never shares the motif list with a finder
// left over from before.
TEST(KilledLauncher, ItsChildEndsOrHoldsTheLockUntilItEnds) {
  // A motif finder that runs about 1.5 s, then writes a late line; one that
  // ignores SIGTERM outlives the launcher.
  const std::string slow =
      "echo started > started.log\ni=0; while [ $i -lt 15 ]; do sleep 0.1; i=$((i+1)); done\n"
      "echo '9) LATE 9.99 1' >> in.fa.mix\necho late > late.log\n";
  const std::string quick = "#!/bin/sh\necho '1) ACGTAC 2.00 1' >> in.fa.mix\n";
  struct row {
    const char* what;
    int sig;
    bool ignores;  // the child ignores SIGTERM
  };
  for (const row& r : {row{"kill -9", SIGKILL, false}, row{"SIGTERM", SIGTERM, false},
                       row{"SIGINT", SIGINT, false}, row{"kill -9, child ignores TERM", SIGKILL, true}}) {
    tempdir dir;
    testsupport::writefreqfiles(dir, "XX", one, one);
    dir.write("in.fa", fasta);
    makeexecutable(dir, "adviser.out", "#!/bin/sh\nexit 0\n");
    // The trap stands before the line that writes started.log, so once that file is seen SIGTERM
    // is already ignored. The sleep commands started by the script inherit this.
    makeexecutable(dir, "mokaruTFBS.out", std::string("#!/bin/sh\n") + (r.ignores ? "trap '' TERM\n" : "") + slow);
    const pid_t launcher = startlauncher(dir);
    // Without this wait the signal could arrive before the finder had started, and the test would
    // prove nothing about the child.
    ASSERT_TRUE(appears(dir, "started.log", 10)) << r.what;
    // SIGKILL cannot be caught, so in those rows the launcher has no chance to stop its child
    // itself.
    kill(launcher, r.sig);
    int status = 0;
    ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
    ASSERT_TRUE(WIFSIGNALED(status)) << r.what;
    EXPECT_EQ(WTERMSIG(status), r.sig) << r.what;
    makeexecutable(dir, "mokaruTFBS.out", quick);
    if (r.ignores) {
      // The orphan still holds the analysis: a rerun is refused until it ends.
      auto refused = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"},
                                      dir.path(), "mokarulauncher.out");
      EXPECT_EQ(refused.status, 1) << r.what;
      EXPECT_NE(refused.err.find("Another analysis of in.fa is running"), std::string::npos) << refused.err;
      EXPECT_TRUE(appears(dir, "late.log", 10)) << r.what;
    } else {
      // The script needs 15 * 0.1 = 1.5 seconds or a little more, so a survivor would have written
      // late.log within 2.5.
      EXPECT_FALSE(appears(dir, "late.log", 2.5)) << r.what << ": the child outlived the launcher";
    }
    // A last sleep of the script may still hold the lock for a moment.
    testsupport::runresult rerun;
    // Tries again only while the lock is reported as taken, up to 50 times with 0.1 seconds
    // between; any other outcome ends the loop and is judged below.
    for (int tries = 0; tries < 50; ++tries) {
      rerun = testsupport::run(testsupport::program("mokarulauncher.out"), {"in.fa", "XX", "small"}, dir.path(),
                               "mokarulauncher.out");
      if (rerun.err.find("Another analysis") == std::string::npos) break;
      usleep(100000);
    }
    EXPECT_EQ(rerun.status, 0) << r.what << "\n" << rerun.err;
    // One line from each of the rerun's two finder runs. A LATE line from the orphan must be gone,
    // so the rerun has to begin with an empty list.
    EXPECT_EQ(dir.read("in.fa.mix"), "1) ACGTAC 2.00 1\n1) ACGTAC 2.00 1\n") << r.what;
  }
}

TEST(MotifListNumbers, OutOfRangeOrNonFiniteValuesSkipTheLine) {
  tempdir dir;
  dir.write("in.fa.mix",
            "2147483648) AAAAAA 1.00 1\n-2147483649) AAAAAA 1.00 1\n1) AAAAAA 1e400 1\n"
            "1) AAAAAA nan 1\n1) AAAAAA -inf 1\n1) AAAAAA 1.00 99999999999\n"
            "2147483647) CCCCCC 1.50 1\n");
  adviser::motiflists lists;
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(adviser::readmotiflist(dir.file("in.fa.mix"), lists, err), mokaru::proceed);
  const std::string message = testsupport::capture(err);
  for (int line = 1; line <= 6; ++line)
    EXPECT_NE(message.find("\nSkipping line " + std::to_string(line) + " of " +
                           dir.file("in.fa.mix") + ": not a motif line\n"),
              std::string::npos)
        << line << message;
  EXPECT_EQ(message.find("line 7"), std::string::npos);
  // Six letters go to list 0, whose head is a node before the first motif. The rejected lines say
  // AAAAAA and the good one CCCCCC, so the oligo shows which line was kept.
  ASSERT_EQ(lists.count[0], 1);
  EXPECT_EQ(lists.head[0].next->oligo, "CCCCCC");
  EXPECT_EQ(lists.head[0].next->rank, 2147483647);
}

}  // namespace
