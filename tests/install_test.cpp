// The installed suite as a user meets it: `make install` into a prefix, then
// the mokaru command from another directory, a background built from the
// user's own peaks, and the ChIP-seq path from BED peaks to a first motif.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "analysisoptions.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

// Runs a command with a clean environment of its own: HOME in `home`, none
// of the suite's variables set.
testsupport::runresult user(const std::string& home, const std::string& cwd,
                            const std::vector<std::string>& command) {
  // env takes its words in order: each -u drops one variable, NAME=value sets one, and the first
  // word that is neither is the program to run. Dropping XDG_DATA_HOME matters as much as setting
  // HOME: the tests look for the user's own backgrounds under HOME/.local/share, and a value
  // inherited from the person running them would send those files elsewhere.
  std::vector<std::string> args{"-u", "MOKARU_FREQFILES", "-u", "MOKARU_BACKGROUNDS",
                                "-u", "MOKARU_PROGRAMS", "-u", "XDG_DATA_HOME", "HOME=" + home};
  // The command follows HOME=, so a caller may begin it with NAME=value words of its own and env
  // still reads them as settings. The FirstHour tests pass MOKARU_FREQFILES and the dyad settings
  // this way; they must stand before the program's path, or they become its arguments.
  args.insert(args.end(), command.begin(), command.end());
  return testsupport::run("/usr/bin/env", args, cwd);
}

// Installs the build into `prefix`.
void install(const std::string& prefix) {
  // The helper returns void because gtest's ASSERT macros leave the function they stand in with a
  // plain return. MOKARU_CMAKE and MOKARU_BUILD_DIR are macros set by the build, so it is the tree
  // under test that gets installed.
  auto r = testsupport::run(MOKARU_CMAKE, {"--install", MOKARU_BUILD_DIR, "--prefix", prefix}, "/");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// The first motif of the run of length W in a report.
std::string firstmotif(const std::string& report, int W) {
  // The blank after the number keeps a short length from matching a longer one: "length 1 " is not
  // found in "length 10 ". The list is then looked for from the heading on, and "\n1) " is four
  // characters, so at + 4 is the first letter: "\n1) CACGTGAC" with W = 8 gives CACGTGAC. A
  // missing heading or list gives an empty string, which callers must tell apart from a motif.
  const std::string heading = "Searching for motifs of length " + std::to_string(W) + " ";
  std::size_t at = report.find(heading);
  if (at == std::string::npos) return "";
  at = report.find("\n1) ", at);
  if (at == std::string::npos) return "";
  return report.substr(at + 4, W);
}

// Two kinds of refusal share one table. The first five rows fail on the code itself, before a
// folder matters; the last two have a good code but a HOME that is a regular file, so making a
// folder below it fails with "Not a directory" whatever the user's rights, even for root.
TEST(Command, RefusesCodesThatAreNoPlainNameAndNamesAFolderItCannotMake) {
  tempdir root;
  root.write("in.fa", ">a\nACGTACGTACGTACGT\n");
  root.write("home", "a file where a folder should be\n");
  const std::string mokaru = testsupport::program("mokaru");
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  // The expected texts spell a line feed as \x0a and a carriage return as \x0d: a control
  // character in a code must come back in readable form, so that it cannot break the message over
  // two lines or overwrite part of it.
  const row rows[] = {
      {{mokaru, "in.fa", "S\nC", "small"}, "mokaru: \"S\\x0aC\" cannot be a background code"},
      {{mokaru, "in.fa", "../SC", "small"}, "mokaru: \"../SC\" cannot be a background code"},
      {{mokaru, "background", "A\rB", "in.fa"}, "mokaru: \"A\\x0dB\" cannot be a background code"},
      {{mokaru, "background", "a/b", "in.fa"}, "mokaru: \"a/b\" cannot be a background code"},
      {{testsupport::program("freqmaker.out"), "A\nB", "in.fa"}, "is not a plain name"},
      // Your folder cannot be made: the message names it and the reason.
      {{mokaru, "background", "OWN", "in.fa"},
       "mokaru: cannot create your background folder " + root.file("home") +
           "/.local/share/mokaru/FreqFiles: Not a directory"},
      {{testsupport::program("freqmaker.out"), "-o", root.file("home") + "/x", "OWN", "in.fa"},
       "freqmaker: cannot create the folder " + root.file("home") + "/x: Not a directory"},
  };
  for (const row& r : rows) {
    auto result = user(root.file("home"), root.path(), r.args);
    EXPECT_EQ(result.status, 1) << r.args[1];
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    // The motif list is the sign that a search began, so its absence shows that the refusal came
    // first.
    EXPECT_FALSE(root.exists("in.fa.mix")) << r.args[1];
  }
}

// The traps of a first hour with mokaru, each closed (run from the build
// tree with a private HOME).
class FirstHour : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each TEST_F, so each test starts with its own folder
  // holding only met.fa and an empty home. Nothing built or written by one test can be found by
  // another, and file names may be reused freely.
  void SetUp() override {
    std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/examples/MET_up800_noorf.fa", root.file("met.fa"));
    std::filesystem::create_directories(root.file("home"));
  }
  // The shipped backgrounds and matrices named: a build tree other than the
  // source's (the sanitizer build) has no FreqFiles or motifs beside it.
  testsupport::runresult mokaru(const std::vector<std::string>& args) {
    // These two settings stand before the program so that env takes them. A test that needs other
    // settings, or none for the backgrounds, has to call user() itself, since args land behind the
    // program's path.
    std::vector<std::string> command{"MOKARU_FREQFILES=" + std::string(MOKARU_SOURCE_DIR) + "/FreqFiles",
                                     "MOKARU_MOTIFS=" + std::string(MOKARU_SOURCE_DIR) + "/motifs",
                                     testsupport::program("mokaru")};
    command.insert(command.end(), args.begin(), args.end());
    return user(root.file("home"), root.path(), command);
  }
  // The path is relative to root, as root.exists and root.read take it. It holds only because
  // user() sets HOME to root's home folder and drops XDG_DATA_HOME.
  std::string yours(const std::string& name) { return "home/.local/share/mokaru/FreqFiles/" + name; }
  tempdir root;
};

// A code is stored in capitals, so Oct4bg becomes OCT4BG.8.freq, and the later run with the
// mixed-case spelling must still find it. Status 22 is accepted beside 0 because it is how a run
// that advises no motif ends, and this test is about finding the background, not about the motifs.
TEST_F(FirstHour, CodesAreMatchedWithoutRegardToCaseAndAShippedOneIsNotHidden) {
  auto built = mokaru({"background", "Oct4bg", "--markov", "2", "--both-strands", "met.fa"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(root.exists(yours("OCT4BG.8.freq")));
  auto run = mokaru({"met.fa", "Oct4bg", "small", "S"});
  EXPECT_TRUE(run.status == 0 || run.status == 22) << run.err;
  EXPECT_EQ(run.err.find("there is no background"), std::string::npos) << run.err;

  // sc exists (shipped): building it again would hide it.
  auto hidden = mokaru({"background", "sc", "met.fa"});
  // The refusal is checked three ways: the status, the message with the way out (--replace), and
  // no SC file in the user's folder. The same command with --replace then has to write that file,
  // which shows that only the existing code stood in the way.
  EXPECT_EQ(hidden.status, 1);
  EXPECT_NE(hidden.err.find("mokaru: a background SC already exists in "), std::string::npos) << hidden.err;
  EXPECT_NE(hidden.err.find("--replace"), std::string::npos);
  EXPECT_FALSE(root.exists(yours("SC.8.freq")));
  auto replaced = mokaru({"background", "sc", "--replace", "met.fa"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(root.exists(yours("SC.8.freq")));
}

// A taxon can come from the command line or from the background. The first half gives it after the
// analysis words, once misspelt and once right; the second stores plants with a background and
// then runs without --taxon, so the plants in the report can only have come from what was stored.
// The background must therefore be built before that last run.
TEST_F(FirstHour, TheTaxonIsTakenAnywhereCheckedAndStoredWithABackground) {
  auto typo = mokaru({"met.fa", "SC", "small", "S", "--taxon", "vertebrate"});
  EXPECT_EQ(typo.status, 1);
  EXPECT_NE(typo.err.find("unknown JASPAR group \"vertebrate\""), std::string::npos) << typo.err;
  EXPECT_FALSE(root.exists("met.fa.mix"));
  auto after = mokaru({"met.fa", "SC", "small", "S", "--taxon", "vertebrates"});
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_NE(root.read("met.fa.motifs.tsv").find("# known factors: JASPAR 2024 CORE non-redundant: vertebrates"),
            std::string::npos);

  ASSERT_EQ(mokaru({"background", "own", "--taxon", "plants", "--markov", "1", "met.fa"}).status, 0);
  const std::string about = root.read(yours("OWN.about"));
  for (const char* line : {"code: OWN\n", "taxon: plants\n", "built: freqmaker --markov 1 met.fa\n",
                           "from: met.fa\n", "sequences: 11\n", "date: "})
    EXPECT_NE(about.find(line), std::string::npos) << line << about;
  ASSERT_EQ(mokaru({"met.fa", "OWN", "small", "S"}).status, 0);
  EXPECT_NE(root.read("met.fa.motifs.tsv").find("# known factors: JASPAR 2024 CORE non-redundant: plants"),
            std::string::npos);
}

TEST_F(FirstHour, ALargeSetIsRefusedBeforeAnythingIsWrittenOrAPartOfItAnalysed) {
  std::string many;
  // 5003 records are three more than an analysis takes, enough to be refused while the file stays
  // small. The records differ only in their names, so the subsets made below are told apart by
  // name.
  for (int k = 0; k < 5003; ++k) many += ">p" + std::to_string(k) + "\nACGTTGCACGTGAAACTGTGGCACGTGAC\n";
  root.write("many.fa", many);
  auto refused = mokaru({"many.fa", "SC", "small", "S"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("many.fa holds 5003 sequences, more than the 5000 an analysis takes"),
            std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--first 5000"), std::string::npos);
  for (const char* suffix : {".mix", ".mok", ".html", ".summary.html"})
    EXPECT_FALSE(root.exists(std::string("many.fa") + suffix)) << suffix;

  auto first = mokaru({"--first", "20", "many.fa", "SC", "small", "S"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Records are numbered from p0, so the first 20 are p0 to p19 and the expected subset is the
  // text before the header of p20. Comparing whole strings also shows that the records are copied
  // byte for byte.
  EXPECT_EQ(root.read("many.fa.first20.fa"), many.substr(0, many.find(">p20\n")));
  EXPECT_NE(root.read("many.fa.first20.fa.summary.html").find("the first 20 of the 5003 sequences of many.fa"),
            std::string::npos);
  ASSERT_EQ(mokaru({"many.fa", "SC", "small", "S", "--sample", "30", "--seed", "7"}).status, 0);
  const std::string sampled = root.read("many.fa.sample30.seed7.fa");
  EXPECT_EQ(std::count(sampled.begin(), sampled.end(), '>'), 30);
  // The second sample goes to a folder of its own, so it has to be drawn afresh and cannot be the
  // file left by the first. With seed 8 only status 1 is ruled out: other records may yield no
  // motif, and the test needs just the subset file.
  ASSERT_EQ(mokaru({"--sample", "30", "--seed", "7", "-o", "again", "many.fa", "SC", "small", "S"}).status, 0);
  EXPECT_EQ(root.read("again/many.fa.sample30.seed7.fa"), sampled);  // the same seed, the same records
  EXPECT_NE(mokaru({"--sample", "30", "--seed", "8", "-o", "other", "many.fa", "SC", "small"}).status, 1);
  EXPECT_NE(root.read("other/many.fa.sample30.seed8.fa"), sampled);
}

TEST_F(FirstHour, AnOutputFolderKeepsAnalysesApartAndTheInputWhereItIs) {
  // "small" occurs twice with two meanings: the first is the value of -o, a folder, the second the
  // analysis. The next run puts -o at the end and names a nested folder, so both places of the
  // option and the making of parent folders are covered.
  ASSERT_EQ(mokaru({"-o", "small", "met.fa", "SC", "small", "S"}).status, 0);
  auto medium = mokaru({"met.fa", "SC", "medium", "S", "-o", "out/medium"});
  ASSERT_EQ(medium.status, 0) << medium.err;
  EXPECT_NE(medium.out.find("Results page: out/medium/met.fa.summary.html"), std::string::npos);
  for (const char* dir : {"small", "out/medium"})
    for (const char* suffix : {".mix", ".mok", ".meme", ".summary.html"})
      EXPECT_TRUE(root.exists(std::string(dir) + "/met.fa" + suffix)) << dir << suffix;
  // Two analyses of one input give reports of the same name, so differing contents show that each
  // folder holds its own run.
  EXPECT_NE(root.read("small/met.fa.mok"), root.read("out/medium/met.fa.mok"));
  EXPECT_FALSE(root.exists("met.fa.mix"));
  // A different file under the input's name in the folder is not replaced.
  root.write("taken/met.fa", ">other\nACGT\n");
  auto taken = mokaru({"-o", "taken", "met.fa", "SC", "small"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("taken/met.fa exists and is not met.fa"), std::string::npos) << taken.err;
}

TEST_F(FirstHour, UnusableControlsMatricesAndBackgroundsAreRefusedBeforeTheSearch) {
  // The two controls are empty in different ways: ns.fa has letters but only N, noletters.fa has
  // headers with nothing below them. Both must give the same message, so a check that merely
  // counted records or characters would not pass.
  root.write("ns.fa", ">c1\nNNNNNNNNNNNNNNNNNNNN\n>c2\nNNNN\n");
  root.write("noletters.fa", ">c1\n>c2\n");
  root.write("none.txt", "no matrix here\n");
  // Twenty columns of 0.05 add up to 1, so this is a well-formed protein matrix and the alphabet
  // is the only ground for refusing it.
  root.write("protein.meme",
             "MEME version 4\n\nALPHABET= ACDEFGHIKLMNPQRSTVWY\n\nMOTIF P1\nletter-probability matrix: "
             "alength= 20 w= 1\n0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 "
             "0.05 0.05 0.05 0.05\n");
  // 301 is one more than the limit of 300. No rows follow the header, so the number in the message
  // has to come from w= and the refusal cannot wait for the columns to be read.
  root.write("wide.meme", "MEME version 4\n\nALPHABET= ACGT\n\nMOTIF W\nletter-probability matrix: w= 301\n");
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<row> rows = {
      {{"--control", "ns.fa"}, "the control file ns.fa holds no A, C, G or T"},
      {{"--control", "noletters.fa"}, "the control file noletters.fa holds no A, C, G or T"},
      {{"--matrices", "none.txt"}, "Matrix file none.txt holds no TRANSFAC or MEME matrix"},
      {{"--matrices", "protein.meme"}, "its alphabet is ACDEFGHIKLMNPQRSTVWY, not DNA's ACGT"},
      {{"--matrices", "wide.meme"}, "has 301 columns, more than the 300 a matrix may have"},
  };
  for (const row& r : rows) {
    std::vector<std::string> args{"-o", "out", "met.fa", "SC", "small", "S"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    auto result = mokaru(args);
    EXPECT_EQ(result.status, 1) << r.args[1];
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    // The output folder is named in each command and did not exist before, so its absence shows
    // that the refusal came before anything was written, not just before the search.
    EXPECT_FALSE(root.exists("out")) << r.args[1];
  }
  // A FIFO where a background file stands is refused at once, not waited on.
  std::filesystem::create_directories(root.file("FreqFiles"));
  // Opening a FIFO to read waits until someone opens it to write, and here nobody does. The
  // 6-letter file beside it is a usable copy, which leaves the FIFO as the only obstacle. The
  // commands below go through user() without MOKARU_FREQFILES, so that the FreqFiles folder in the
  // working directory is the one consulted.
  ASSERT_EQ(mkfifo(root.file("FreqFiles/FF.8.freq").c_str(), 0600), 0);
  std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/FreqFiles/SC.6.freq", root.file("FreqFiles/FF.6.freq"));
  for (const std::string program : {"mokaru", "mokarulauncher.out"}) {
    // timeout ends a program that hangs after 20 seconds and then returns 124, so a wait on the
    // FIFO shows up as a wrong status instead of stopping the whole test run.
    auto fifo = user(root.file("home"), root.path(),
                     {"/usr/bin/timeout", "20", testsupport::program(program), "met.fa", "FF", "small"});
    EXPECT_EQ(fifo.status, 1) << program;
    EXPECT_NE(fifo.err.find("FreqFiles/FF.8.freq is not usable: it is not a regular file"), std::string::npos)
        << fifo.err;
    EXPECT_FALSE(root.exists("met.fa.mix"));
  }
}

TEST_F(FirstHour, UsersFilesAndBadValuesAreNamedNeitherOverwrittenNorIgnored) {
  // A file of the user's under a subset's name stays as it is; a rerun's own subset is no obstacle.
  root.write("met.fa.first3.fa", "mine\n");
  // The subset's name is fixed by the input and the count, so a user's file can already stand
  // there. The order below matters: the foreign file is refused and found unchanged, then removed,
  // then the same command runs twice, the second time meeting the subset the first one left.
  auto mine = mokaru({"--first", "3", "met.fa", "SC", "small"});
  EXPECT_EQ(mine.status, 1);
  EXPECT_NE(mine.err.find("met.fa.first3.fa exists and is not this part of met.fa"), std::string::npos) << mine.err;
  EXPECT_EQ(root.read("met.fa.first3.fa"), "mine\n");
  std::filesystem::remove(root.file("met.fa.first3.fa"));
  ASSERT_EQ(mokaru({"--first", "3", "met.fa", "SC", "small"}).status, 0);
  EXPECT_EQ(mokaru({"--first", "3", "met.fa", "SC", "small"}).status, 0);
  // The checks further down take a missing met.fa.mix as proof that no search began, so anything
  // under these names is cleared first. Removing a file that is not there is no error for
  // std::filesystem::remove.
  for (const char* suffix : {".mix", ".mok", ".html"}) std::filesystem::remove(root.file(std::string("met.fa") + suffix));
  // An escape sequence in a code is shown, not sent to the terminal.
  auto escaped = mokaru({"met.fa", "S\x1b[2JC", "small"});
  EXPECT_EQ(escaped.status, 1);
  EXPECT_NE(escaped.err.find("S\\x1b[2JC"), std::string::npos) << escaped.err;
  // ESC [2J clears a terminal's screen. The readable form being present is not enough, as the raw
  // byte could be printed as well, so its absence is checked separately.
  EXPECT_EQ(escaped.err.find('\x1b'), std::string::npos);
  // The dyad settings' values are checked, not replaced by the defaults in silence.
  for (const auto& [setting, message] :
       std::vector<std::pair<std::string, std::string>>{{"MOKARU_DYAD_WORDS=3-9", "MOKARU_DYAD_WORDS is \"3-9\""},
                                                        {"MOKARU_DYAD_MISMATCHES=2", "MOKARU_DYAD_MISMATCHES is \"2\""}}) {
    // The values go in as environment settings, not as options, so what is tested is the check on
    // the setting itself. The quoted value in the message lets the user see which text was not
    // understood.
    auto bad = user(root.file("home"), root.path(),
               {"MOKARU_FREQFILES=" + std::string(MOKARU_SOURCE_DIR) + "/FreqFiles", "MOKARU_DYADS=1", setting,
                testsupport::program("mokaru"), "met.fa", "SC", "small"});
    EXPECT_EQ(bad.status, 1) << setting;
    EXPECT_NE(bad.err.find(message), std::string::npos) << bad.err;
    EXPECT_FALSE(root.exists("met.fa.mix")) << setting;  // before the search
  }
  // A motif list that cannot be made says why.
  std::filesystem::remove(root.file("met.fa.mix"));
  // A directory under the list's name cannot be opened for writing, even by root, so the failure
  // does not depend on who runs the test. The line before clears a plain file of that name, which
  // would make create_directories fail.
  std::filesystem::create_directories(root.file("met.fa.mix"));
  auto nolist = mokaru({"met.fa", "SC", "small"});
  EXPECT_EQ(nolist.status, 1);
  EXPECT_NE(nolist.err.find("Cannot create the motif list met.fa.mix: Is a directory"), std::string::npos)
      << nolist.err;
}

TEST_F(FirstHour, AMissingCodeWritesNothingAndATinySetIsWarnedOf) {
  // The output folder is given so that its absence afterwards shows a missing code is noticed
  // before any output is prepared. The message must also mention --taxon, as a user told to build
  // a background needs to know that it can carry a group.
  auto missing = mokaru({"-o", "out", "met.fa", "ZZ", "small"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Missing frequency file : "), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("there is no background \"ZZ\""), std::string::npos);
  EXPECT_NE(missing.err.find("--taxon GROUP"), std::string::npos);
  EXPECT_FALSE(root.exists("out"));
  EXPECT_NE(mokaru({"--help"}).out.find("--taxon vertebrates"), std::string::npos);
  root.write("two.fa", ">a\nACGTACGTTGACTCATACGT\n>b\nTTGACTCATGGGACGTACGA\n");
  // The status is left unchecked because this is a warning, not a refusal: two sequences may or
  // may not yield a motif. The last line of the test is the counterpart, the 11 sequences of
  // met.fa giving no such warning.
  auto two = mokaru({"two.fa", "SC", "small"});
  EXPECT_NE(two.err.find("mokaru: warning: two.fa holds 2 sequences: a site shared by a set needs three"),
            std::string::npos) << two.err;
  EXPECT_EQ(mokaru({"met.fa", "SC", "small"}).err.find("needs three"), std::string::npos);
}

TEST_F(FirstHour, ARandomPartIsSearchedAndTheWholeGivesTheSitesAndKnownFactors) {
  std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/examples/GCN_up800_noorf.fa", root.file("gcn.fa"));
  auto r = mokaru({"--sample", "20", "--seed", "4", "gcn.fa", "SC", "small", "S"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string part = root.read("gcn.fa.sample20.seed4.fa");
  // The known factors and the families' sites over all 38 sequences, the
  // sites of sequences left out of the search among them.
  const std::string known = root.read("gcn.fa.sample20.seed4.fa.known.tsv");
  // rfind with start 0 can only match at the very beginning, so this is a prefix test. The header
  // names the sampled file but counts 38 sequences, which is the point: the search saw 20, the
  // known factors were tested over the whole input.
  EXPECT_EQ(known.rfind("# input: gcn.fa.sample20.seed4.fa; 38 sequences", 0), 0u) << known.substr(0, 200);
  std::istringstream bed(root.read("gcn.fa.sample20.seed4.fa.sites.bed"));
  std::set<std::string> named;
  std::string line;
  std::getline(bed, line);  // the track
  while (std::getline(bed, line)) named.insert(line.substr(0, line.find('\t')));
  int outside = 0;
  // A name counts as outside when the sampled file has no header with it, whether the name is
  // followed by a description or by the line end. Testing for that next character stops one name
  // from matching the start of a longer one. If the sites had been taken from the part alone, each
  // name would be found in it and the count would stay 0.
  for (const std::string& n : named) outside += part.find(">" + n + " ") == std::string::npos &&
                                                 part.find(">" + n + "\n") == std::string::npos;
  EXPECT_GT(outside, 0);
  EXPECT_NE(root.read("gcn.fa.sample20.seed4.fa.summary.html")
                .find("the families&#39; sites and test, the known factors and the centrality over all 38"),
            std::string::npos);
  // The de novo search itself saw the part: its reports say 20 sequences.
  EXPECT_NE(root.read("gcn.fa.sample20.seed4.fa.mok").find("20"), std::string::npos);
}

// Each option of the table reaches the stage that reads it: its effect
// shows in the files (the MET regulon's lengths differ, so centrality is
// tested only when asked).
TEST_F(FirstHour, EveryAnalysisOptionReachesTheStageThatReadsIt) {
  // The rows are in the order A, C, G, T, so this matrix reads ACGTGA, one clear letter per
  // column. It is the only matrix in the file, hence the "1 matrices tested" expected below.
  root.write("own.meme", "MEME version 4\n\nALPHABET= ACGT\n\nMOTIF CBF1like\nletter-probability matrix: w= 6\n"
                         "0.97 0.01 0.01 0.01\n0.01 0.97 0.01 0.01\n0.01 0.01 0.97 0.01\n0.01 0.01 0.01 0.97\n"
                         "0.01 0.01 0.97 0.01\n0.97 0.01 0.01 0.01\n");
  std::filesystem::copy_file(std::string(MOKARU_SOURCE_DIR) + "/examples/GCN_up800_noorf.fa", root.file("other.fa"));
  struct row {
    std::vector<std::string> options;
    std::string file, shows;
  };
  // The row without options is the baseline: it shows that centrality is not tested by default,
  // without which the --centred row would prove little. The --dyad-words row leaves out --dyads on
  // purpose, as giving the word lengths alone must also produce the dyad file.
  const std::vector<row> rows = {
      {{}, "met.fa.summary.html", "<dt>Centrality</dt><dd>not tested"},
      {{"--centred"}, "met.fa.summary.html", "<dt>Centrality</dt><dd>tested, as asked (--centred)"},
      {{"--sites", "any"}, "met.fa.summary.html", " sites of p-value 1e-4 or less in "},
      {{"--dyads"}, "met.fa.dyads.tsv", "# dyads: two words of 3 to 3 letters, 0 mismatches"},
      {{"--dyad-words", "3-4"}, "met.fa.dyads.tsv", "# dyads: two words of 3 to 4 letters"},
      {{"--dyads", "--dyad-mismatch"}, "met.fa.dyads.tsv", "letters, 1 mismatch over the pair"},
      {{"--taxon", "insects"}, "met.fa.motifs.tsv", "# known factors: JASPAR 2024 CORE non-redundant: insects"},
      {{"--matrices", "own.meme"}, "met.fa.known.tsv", "# known factors: own.meme; 1 matrices tested"},
      {{"--control", "other.fa"}, "met.fa.motifs.tsv", "control: the sequences of other.fa, 38 sequences"},
  };
  // Every option of the table that reaches the programs has its row here.
  for (const mokaru::analysisoption& option : mokaru::analysisoptiontable())
    EXPECT_TRUE(option.setting == nullptr ||
                std::any_of(rows.begin(), rows.end(), [&](const row& r) {
                  // An option passes if one of the rows uses its flag, or if it has no setting to
                  // hand on. An option with a setting that is added to the table therefore fails
                  // here until a row shows its effect.
                  return std::find(r.options.begin(), r.options.end(), option.flag) != r.options.end();
                }))
        << option.flag << " has no row";
  for (const row& r : rows) {
    std::vector<std::string> args{"met.fa", "SC", "small", "S"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    auto run = mokaru(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(root.read(r.file).find(r.shows), std::string::npos)
        << (r.options.empty() ? "(none)" : r.options.front()) << ": " << root.read(r.file).substr(0, 600);
    // Three rows read the dyad file. Were it left in place, a run that wrote none would be judged
    // by the file of an earlier row.
    std::filesystem::remove(root.file("met.fa.dyads.tsv"));
  }
}

TEST_F(FirstHour, AFailedRerunLeavesNoPageOrExportThatLooksCurrent) {
  ASSERT_EQ(mokaru({"met.fa", "SC", "small", "S"}).status, 0);
  const std::vector<std::string> exports = {".meme", ".transfac", ".sites.bed", ".sites.gff",
                                            ".motifs.tsv", ".motifs.json", ".summary.html"};
  // The files must be seen to exist first; otherwise their absence after the failed run would
  // prove nothing. The failure is brought about by emptying the input, whose text is kept so that
  // the last run can succeed again.
  for (const std::string& suffix : exports) ASSERT_TRUE(root.exists("met.fa" + suffix)) << suffix;
  const std::string saved = root.read("met.fa");
  root.write("met.fa", "");
  EXPECT_EQ(mokaru({"met.fa", "SC", "small", "S"}).status, 1);
  for (const std::string& suffix : exports) EXPECT_FALSE(root.exists("met.fa" + suffix)) << suffix;
  root.write("met.fa", saved);
  ASSERT_EQ(mokaru({"met.fa", "sc", "small", "S"}).status, 0);
  // The command is recorded as typed, with sc in lower case, while the page below names the files
  // actually used, SC.8.freq and SC.6.freq. A reader can thus repeat the run and still see what
  // the code was matched to.
  EXPECT_NE(root.read("met.fa.motifs.tsv").find("; command: mokaru met.fa sc small S\n"), std::string::npos);
  const std::string page = root.read("met.fa.summary.html");
  EXPECT_NE(page.find("<dt>Command</dt><dd>mokaru met.fa sc small S</dd>"), std::string::npos);
  EXPECT_NE(page.find("FreqFiles/SC.8.freq and .6.freq)"), std::string::npos) << page;
}

TEST_F(FirstHour, TerminalWordsAndInputsGetAWordOfWarning) {
  // A lower-case s is close to a real option and gets a hint; X7 resembles none and is just
  // ignored. Both runs of words must leave the status at 0, since a stray word is no reason to
  // lose an analysis.
  auto lower = mokaru({"met.fa", "SC", "small", "s", "X7"});
  EXPECT_EQ(lower.status, 0) << lower.err;
  EXPECT_NE(lower.err.find("mokaru: word 's' is not an option (A, S, M, T<number>): ignored; S means both strands\n"),
            std::string::npos) << lower.err;
  EXPECT_NE(lower.err.find("mokaru: word 'X7' is not an option (A, S, M, T<number>): ignored\n"), std::string::npos);

  // One file triggers three remarks: its letters are mostly not DNA, the third record has a header
  // but no sequence, and p1 names both the first and the fourth record. Records are counted from 1
  // and the empty one counts too, which is why the repeat stands on record 4.
  root.write("protein.fa", ">p1\nMKVLAAGIVGLLLAQWERTYKPLM\n>p2\nMKVLAAGIVGLLLAQWERTYKPLM\n>p3\n>p1\nMSTNPKPQRKTKRNTNRRPQDVKFPGG\n");
  auto protein = mokaru({"protein.fa", "SC", "small"});
  EXPECT_EQ(protein.status, 22) << protein.err;
  EXPECT_NE(protein.err.find("mokaru: no motif was advised for protein.fa: most of its letters"), std::string::npos)
      << protein.err;
  EXPECT_NE(protein.err.find("record 3 (\"p3\") holds no sequence"), std::string::npos) << protein.err;
  EXPECT_NE(protein.err.find("the name \"p1\" stands on records 1 and 4"), std::string::npos);

  auto located = mokaru({"locate", "CACGTG", "1", "met.fa"});
  EXPECT_EQ(located.status, 0) << located.err;
  EXPECT_TRUE(root.exists("met.fa.CACGTG.mok"));
}

// The steps build on each other: a run with the missing code MET shows what the message offers,
// the background is then built under that very code, and a run from another directory and the help
// text must both find it. HOME is private, so the codes listed as the user's own are exactly those
// built here.
TEST(InstalledCommand, RunsFromAnyDirectoryWithShippedAndOwnBackgrounds) {
  tempdir root;
  const std::string prefix = root.file("prefix"), home = root.file("home");
  install(prefix);
  for (const char* part : {"bin/mokaru", "bin/freqmaker", "libexec/mokaru/mokarulauncher.out",
                           "libexec/mokaru/mokaruTFBS.out", "libexec/mokaru/adviser.out",
                           "libexec/mokaru/locator.out", "share/mokaru/FreqFiles/SC.8.freq",
                           "share/mokaru/examples/MET_up800_noorf.fa", "share/man/man1/mokaru.1",
                           "share/mokaru/motifs/JASPAR2024_CORE_nonredundant/LICENSE.txt",
                           "share/man/man1/freqmaker.1"})
    EXPECT_TRUE(root.exists(std::string("prefix/") + part)) << part;
  // The manual pages read as pages of the installed commands: every usage
  // line in the synopsis, nothing of the build machine's backgrounds, no
  // name of a program the user does not call.
  for (const char* page : {"mokaru", "freqmaker"}) {
    // The options handed to groff's terminal driver turn off colour codes and the overstriking
    // used for bold and underline. Without them letters would be doubled around backspaces and
    // plain searches in the text would fail.
    auto shown = testsupport::run("/usr/bin/groff", {"-man", "-Tascii", "-P", "-cbou",
                                                     prefix + "/share/man/man1/" + page + ".1"}, "/");
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string& text = shown.out;
    const std::size_t synopsis = text.find("\nSYNOPSIS\n"), description = text.find("\nDESCRIPTION\n");
    ASSERT_TRUE(synopsis != std::string::npos && description != std::string::npos && synopsis < description)
        << text;
    const std::string head = text.substr(synopsis, description - synopsis), body = text.substr(description);
    EXPECT_EQ(text.find(".out"), std::string::npos) << page << "\n" << text;
    EXPECT_EQ(body.find("or:"), std::string::npos) << page;
    if (std::string(page) == "mokaru") {
      for (const char* line : {"mokaru [options] INPUT SPECIES ANALYSIS [A] [S] [M] [T<number>]",
                               "mokaru locate OLIGO SUBSTITUTIONS INPUT [S]"})
        EXPECT_NE(head.find(line), std::string::npos) << line << "\n" << head;
      EXPECT_EQ(body.find("[A] [S] [M] [T<number>]"), std::string::npos);
      EXPECT_EQ(text.find("CE DM EC SC"), std::string::npos) << "codes of the build machine";
      // groff pads lines to an even right margin and breaks them where they fill up, so a phrase
      // may hold several blanks or a line end. Each run of white space becomes one blank: "lists
      // the\n   codes" is searched as "lists the codes".
      std::string flat;  // the text with its justified blanks and line ends as single blanks
      for (char c : text)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !flat.empty() && flat.back() == ' '))
          flat += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
      EXPECT_NE(flat.find("mokaru --help lists the codes at hand"), std::string::npos) << flat;
    } else {
      EXPECT_NE(head.find("freqmaker [options] speciescode input.fa"), std::string::npos) << head;
    }
  }
  const std::string mokaru = prefix + "/bin/mokaru";
  std::filesystem::create_directories(home);
  root.write("work/data/met.fa", root.read("prefix/share/mokaru/examples/MET_up800_noorf.fa"));
  root.write("work/data/met.fa.gz", testsupport::gzipped(root.read("work/data/met.fa")));
  const std::string work = root.file("work");

  // A shipped background, plain and gzip input; the reports go beside the input.
  auto plain = user(home, work, {mokaru, "data/met.fa", "SC", "small", "S"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  auto packed = user(home, work, {mokaru, "data/met.fa.gz", "SC", "small", "S"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  ASSERT_TRUE(root.exists("work/data/met.fa.gz.mok"));
  EXPECT_NE(packed.out.find("\nResults page: data/met.fa.gz.summary.html\n"), std::string::npos);
  EXPECT_EQ(firstmotif(root.read("work/data/met.fa.mok"), 8),
            firstmotif(root.read("work/data/met.fa.gz.mok"), 8));
  // Two reports without a motif would both give an empty string and pass the comparison above, so
  // one of them must be shown to hold a motif.
  EXPECT_FALSE(firstmotif(root.read("work/data/met.fa.mok"), 8).empty());

  // A missing background: the launcher's own message, then what exists and how to build one.
  auto missing = user(home, work, {mokaru, "data/met.fa.gz", "MET", "small", "S"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Missing frequency file"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("there is no background \"MET\""), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("installed:      CE DM EC SC"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("mokaru background MET --markov 2"), std::string::npos);

  // Built into the user's folder, found from another directory without copying.
  auto built = user(home, work, {mokaru, "background", "MET", "--markov", "2", "-b", "data/met.fa.gz"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(root.exists("home/.local/share/mokaru/FreqFiles/MET.8.freq"));
  // The working directory is now the data folder and the input a bare name, so the background can
  // only be found through the user's folder, not through a path relative to where it was built.
  auto own = user(home, root.file("work/data"), {mokaru, "met.fa.gz", "MET", "small", "S"});
  EXPECT_TRUE(own.status == 0 || own.status == 22) << own.err;
  EXPECT_FALSE(firstmotif(root.read("work/data/met.fa.gz.mok"), 8).empty());

  auto help = user(home, work, {mokaru, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("yours:          MET"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("installed:      CE DM EC SC"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  medium    (6, 1) (8, 2) (10, 3)"), std::string::npos);
  for (const std::string command : {"bin/mokaru", "bin/freqmaker"}) {
    auto version = user(home, work, {prefix + "/" + command, "--version"});
    EXPECT_EQ(version.status, 0);
    // substr(4) drops "bin/", leaving the name the user types: bin/freqmaker must answer with
    // "freqmaker", a blank and the version.
    EXPECT_EQ(version.out, command.substr(4) + " " + MOKARU_VERSION + "\n");
  }
  auto usage = user(home, work, {mokaru, "data/met.fa"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.err.find("Usage: mokaru [options] INPUT SPECIES ANALYSIS [A] [S] [M] [T<number>]"), std::string::npos);
}

// A genome in which a Sox-Oct-like octamer is planted at the centre of 70 % of
// 150 peaks, on either strand, sometimes with one substitution; the peaks are
// given as BED and cut out with bedtools, as a user of a ChIP-seq set would.
struct chipset {
  std::string genome, bed;
};

// The genome is random but the same on each run. Every choice draws from one generator with a
// fixed seed, so a draw added or moved changes all that follow, and with it the peaks the test's
// expectations were met on.
chipset plantedpeaks(const std::string& motif) {
  std::mt19937 random(1522);
  // The C++ standard fixes the output of mt19937 but not that of its distributions, so the
  // fraction is formed by hand. The divisor is 2^32, one more than the largest output, which keeps
  // the result below 1.
  auto uniform = [&] { return static_cast<double>(random()) / 4294967296.0; };
  // An AT-rich order-1 chain with few CpG, as in mammalian DNA.
  const double next[4][4] = {{0.33, 0.17, 0.22, 0.28}, {0.32, 0.25, 0.05, 0.38},
                             {0.27, 0.22, 0.25, 0.26}, {0.22, 0.19, 0.24, 0.35}};
  chipset c;
  std::vector<std::string> chromosomes(3);
  for (std::string& chrom : chromosomes) {
    int letter = 0;
    for (int i = 0; i < 40000; ++i) {
      // The next letter is picked by adding up the row of the previous one until the sum exceeds
      // u. After an A, u = 0.6 passes 0.33 and 0.50 and stops at 0.72, giving G. The loop tests
      // only the first three letters and falls through to T, so rounding in the sums cannot lead
      // past the row.
      const double u = uniform();
      double cumulative = 0;
      int b = 0;
      for (; b < 3; ++b)
        if (u < (cumulative += next[letter][b])) break;
      letter = b;
      chrom.push_back("ACGT"[b]);
    }
  }
  // Reversed and then complemented, the motif gives the other strand's reading: ATTTGCAT turns
  // into TACGTTTA and then ATGCAAAT, the second form the test accepts.
  std::string reverse(motif.rbegin(), motif.rend());
  for (char& ch : reverse) ch = ch == 'A' ? 'T' : ch == 'C' ? 'G' : ch == 'G' ? 'C' : 'A';
  for (int peak = 0; peak < 150; ++peak) {
    std::string& chrom = chromosomes[peak % 3];
    // Each chromosome takes 50 peaks, one every 800 letters. The last starts at 49 * 800 + 100 =
    // 39300 and ends at 39500, inside the 40000 letters, so neither the planting nor the cutting
    // runs off the end.
    const int start = (peak / 3) * 800 + 100;
    if (uniform() < 0.7) {
      std::string site = uniform() < 0.5 ? motif : reverse;
      // The new letter is drawn from all four, so about a quarter of these draws put back the
      // letter that was there: somewhat fewer than half of the sites really differ from the motif.
      if (uniform() < 0.5) site[random() % site.size()] = "ACGT"[random() % 4];
      // An 8-letter site at offset 96 covers 96 to 103 of the 200, the middle of the peak. It
      // replaces as many letters as it has, so the chromosome keeps its length and later peaks
      // their coordinates.
      chrom.replace(start + 96, site.size(), site);
    }
    c.bed += "chr" + std::to_string(peak % 3 + 1) + "\t" + std::to_string(start) + "\t" +
             std::to_string(start + 200) + "\tpeak" + std::to_string(peak) + "\t" +
             std::to_string(1000 - peak) + "\t.\n";
  }
  for (std::size_t k = 0; k < chromosomes.size(); ++k) {
    c.genome += ">chr" + std::to_string(k + 1) + "\n";
    // The lines of a chromosome have the same width except the last, as the index bedtools uses to
    // reach a position requires. substr shortens the last piece by itself: 40000 letters make 666
    // full lines and one of 40.
    for (std::size_t i = 0; i < chromosomes[k].size(); i += 60) c.genome += chromosomes[k].substr(i, 60) + "\n";
  }
  return c;
}

TEST(ChipSeqHowTo, AModelOfThePeaksPutsThePlantedMotifFirstWhereTheirOwnCountsDoNot) {
  tempdir root;
  const std::string prefix = root.file("prefix"), home = root.file("home");
  install(prefix);
  std::filesystem::create_directories(home);
  const std::string motif = "ATTTGCAT";
  const chipset c = plantedpeaks(motif);
  root.write("work/genome.fa", c.genome);
  root.write("work/peaks.bed", c.bed);
  const std::string work = root.file("work");
  auto cut = user(home, work, {"bedtools", "getfasta", "-fi", "genome.fa", "-bed", "peaks.bed",
                               "-fo", "peaks.fa"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  root.write("work/peaks.fa.gz", testsupport::gzipped(root.read("work/peaks.fa")));
  const std::string mokaru = prefix + "/bin/mokaru";
  // PEAKS and RAW are built from the same sequences on both strands and differ only in --markov 2,
  // so a difference between the two reports comes from the model and not from the data.
  ASSERT_EQ(user(home, work, {mokaru, "background", "PEAKS", "--markov", "2", "--both-strands",
                              "peaks.fa.gz"}).status, 0);
  ASSERT_EQ(user(home, work, {mokaru, "background", "RAW", "--both-strands", "peaks.fa.gz"}).status, 0);

  // Reports are named after their input, so the second run gets a copy under another name; with
  // the same name it would replace the report of the first.
  std::filesystem::copy_file(root.file("work/peaks.fa.gz"), root.file("work/raw.fa.gz"));
  auto model = user(home, work, {mokaru, "peaks.fa.gz", "PEAKS", "small", "S"});
  ASSERT_TRUE(model.status == 0 || model.status == 22) << model.err;
  auto raw = user(home, work, {mokaru, "raw.fa.gz", "RAW", "small", "S"});
  ASSERT_TRUE(raw.status == 0 || raw.status == 22) << raw.err;
  const std::string reverse = "ATGCAAAT";
  const std::string modelfirst = firstmotif(root.read("work/peaks.fa.gz.mok"), 8);
  const std::string rawfirst = firstmotif(root.read("work/raw.fa.gz.mok"), 8);
  EXPECT_TRUE(modelfirst == motif || modelfirst == reverse) << modelfirst;
  // An empty string also differs from the motif and would satisfy the last check, so the raw
  // counts must first be shown to give a motif of full length.
  EXPECT_EQ(rawfirst.size(), motif.size()) << "no motif of length 8 with the raw counts";
  EXPECT_FALSE(rawfirst == motif || rawfirst == reverse) << rawfirst;
}

}  // namespace
