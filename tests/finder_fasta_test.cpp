// The motif finder's FASTA reader and the preparation of the sequences.
#include <gtest/gtest.h>

#include "commandline.h"
#include "fastainput.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

struct loaded {
  int status;
  finder::seqstore store;
  std::string err;
};

loaded load(const std::string& content, int verbose = 0) {
  tempdir dir;
  dir.write("in.fa", content);
  loaded r;
  std::FILE* err = std::tmpfile();
  mokaru::inputfile in(dir.file("in.fa"));
  r.status = finder::readfasta(in, dir.file("in.fa"), verbose, r.store, err);
  std::rewind(err);
  int c;
  while ((c = std::getc(err)) != EOF) r.err.push_back(static_cast<char>(c));
  std::fclose(err);
  return r;
}

TEST(FinderFasta, LineRuleJoinsRecordsAndKeepsEverythingButLeadingBlanks) {
  struct row {
    const char* content;
    std::vector<std::string> names;
    std::vector<std::string> texts;
  };
  const row rows[] = {
      // Several lines per record give the same text as one line.
      {">a\nACGT\nacgt\nNN\n>b\nTTTT\n", {">a", ">b"}, {"ACGTacgtNN", "TTTT"}},
      // Blank lines anywhere and blanks before ">" are dropped.
      {"\n\n  >a\n\n   AC GT \n\n\t>b\nA\n", {">a", ">b"}, {"AC GT ", "A"}},
      // CRLF line ends: every line keeps its carriage return.
      {">a\r\nACGT\r\nTT\r\n", {">a"}, {"ACGTTT"}},  // Windows line ends
      // Empty records: header after header, and header at the end.
      {">a\n>b\nAC\n>c\n", {">a", ">b", ">c"}, {"", "AC", ""}},
      // Long headers keep 19 characters, ">" included; no final line feed.
      {">promoter_of_gene_ABC1 extra\nAC", {">promoter_of_gene_A"}, {"AC"}},
  };
  for (const row& r : rows) {
    loaded l = load(r.content);
    ASSERT_EQ(l.status, finder::proceed) << r.content;
    EXPECT_EQ(l.store.name, r.names) << r.content;
    EXPECT_EQ(l.store.sequence, r.texts) << r.content;
    long long total = 0;
    for (int i = 0; i < l.store.totseq; ++i) {
      EXPECT_EQ(l.store.lens[i], static_cast<int>(r.texts[i].size()));
      total += l.store.lens[i];
    }
    EXPECT_EQ(l.store.totlen, total);
  }
}

TEST(FinderFasta, ReadsLongLinesAndNamesWhole) {
  const std::string longline(20000, 'G');
  loaded l = load(">s\n" + longline + "\n" + longline + "\n");
  ASSERT_EQ(l.status, finder::proceed);
  EXPECT_EQ(l.store.lens[0], 40000);
}

TEST(FinderFasta, RefusesInputThatIsNotFasta) {
  for (const char* content : {"", "\n \n", "ACGT\n>a\nACGT\n"}) {
    loaded l = load(content);
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.err, "\nInput file not in FASTA format\nExiting program\n");
  }
}

TEST(FinderFasta, VerboseNamesEachSequenceWithItsLength) {
  loaded l = load(">first\nACGT\n>second\n\n", 1);
  EXPECT_EQ(l.err, "Sequence >first is 4 letters long\nSequence >second is 0 letters long\n");
}

TEST(FinderMask, UpperCasesAndBarsTheWindowsAroundOtherCharacters) {
  loaded l = load(">a\n" + std::string(10, 'a') + "N" + std::string(89, 'c') +
                  "\n>b\nACGTACGTACGTACGTACGN\n>c\nACG\rT\n");
  finder::maskseqs(l.store, 6);
  EXPECT_EQ(l.store.sequence[0], std::string(10, 'A') + "N" + std::string(89, 'C'));
  std::vector<char> expected(100, 0);
  for (int p = 5; p <= 15; ++p) expected[p] = 1;  // an N at 10 bars 5 ... 15
  EXPECT_EQ(l.store.usedpos[0], expected);

  loaded w = load(">a\nACGNACGTACGTACGTACGT\n>b\nACGTACGTACGTACGTACGN\n");
  finder::maskseqs(w.store, 12);
  for (int p = 0; p < 20; ++p) {
    EXPECT_EQ(w.store.usedpos[0][p], p <= 14) << p;  // N at 3 bars 0 ... 14
    EXPECT_EQ(w.store.usedpos[1][p], p >= 8) << p;   // N at L - 1 bars L - 12 ... L - 1
  }
  // A carriage return is barred like any other character.
  EXPECT_EQ(l.store.usedpos[2], std::vector<char>(5, 1));
}

TEST(FinderMinrep, RoundsThePercentageOfSequencesUp) {
  struct row {
    int percent, totseq, minrep;
  };
  for (row r : {row{50, 10, 5}, row{50, 7, 4}, row{1, 3, 1}, row{100, 9, 9}, row{33, 3, 1}}) {
    finder::runsettings s;
    s.repperc = r.percent;
    s.MINREP = r.percent;
    EXPECT_EQ(finder::setminrep(s, r.totseq, stderr), finder::proceed);
    EXPECT_EQ(s.MINREP, r.minrep) << r.percent << " of " << r.totseq;
  }
}

}  // namespace
