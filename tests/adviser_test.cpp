// The adviser: reading and merging the motif list, linking and selecting
// motifs, the tiers of the report, and whole runs compared byte for byte.
#include <gtest/gtest.h>

#include <random>

#include <filesystem>

#include "referencegrouping.h"
#include "grouping.h"
#include "motiflist.h"
#include "oligocompare.h"
#include "oligoletters.h"
#include "testsupport.h"

using namespace adviser;
using testsupport::tempdir;

namespace {

// Reads a motif list written to a temporary file.
void readlist(const std::string& text, motiflists& lists, std::string* err = nullptr) {
  // The list goes through a real file because readmotiflist takes a path, and its messages go to
  // an unnamed temporary stream so that a test can look at them.
  tempdir dir;
  dir.write("in.fa.mix", text);
  std::FILE* e = std::tmpfile();
  // ASSERT_EQ can only be used in a function that returns void, which is why the lists come back
  // through a parameter. A failure leaves this helper alone: the calling test runs on with
  // whatever the lists hold.
  ASSERT_EQ(readmotiflist(dir.file("in.fa.mix"), lists, e), mokaru::proceed);
  if (err) {
    // A stream that was just written must be repositioned before it is read, and the text starts
    // at its beginning. The messages are appended to err, so earlier content stays.
    std::rewind(e);
    for (int c; (c = std::getc(e)) != EOF;) err->push_back(static_cast<char>(c));
  }
  std::fclose(e);
}

// Walks list k from the node after its head to endpat, the end node that all four lists share and
// that is recognised by its address. The order is that of the list, and the pointers are valid
// only while the lists live.
std::vector<const motifnode*> records(const motiflists& lists, int k) {
  std::vector<const motifnode*> out;
  for (const motifnode* m = lists.head[k].next; m != &lists.endpat; m = m->next) out.push_back(m);
  return out;
}

// Goes through the four length lists in turn and returns the node with exactly this oligo. A
// missing oligo throws, which fails the test with its name instead of handing back a null pointer.
const motifnode& find(const motiflists& lists, const std::string& oligo) {
  for (int k = 0; k < 4; ++k)
    for (const motifnode* m : records(lists, k))
      if (m->oligo == oligo) return *m;
  throw std::runtime_error("no motif " + oligo);
}

// Runs each pair through all three comparisons, so a row also states which of them must stay
// silent. A hamming value of 9999 stands for "not compared", as for unequal lengths; it is larger
// than any mismatch limit used in these tests.
TEST(Grouping, OligoComparisons) {
  struct row {
    const char *a, *b;
    int strands, hamming, overlap, inside;
  };
  // With strands set to 1 the reverse complement counts too. GGTTTT reversed is TTTTGG, whose
  // complement is AAAACC, so the distance to AAAACC falls from 6 to 0. An identity found this way
  // gives 0, whereas two equal oligos as written give 9999.
  const row rows[] = {
      {"ACGTAC", "ACGTAC", 0, 9999, 0, 0},  // equal: not compared; no shift of itself
      {"ACGTAC", "ACGTA", 0, 9999, 0, 0},
      {"ACGTAC", "ACGTAA", 0, 1, 0, 0},
      {"AAAACC", "GGTTTT", 0, 6, 0, 0},
      {"AAAACC", "GGTTTT", 1, 0, 0, 0},  // reverse complement identical
      {"ACGTAC", "CGTACG", 0, 6, 1, 0},  // shift of one
      {"AACGTA", "CGTAGG", 0, 6, 1, 0},  // tail of a from 2 against head of b
      {"CGTAGG", "AACGTA", 0, 6, 1, 0},  // the same the other way round
      {"ACGTAC", "TTTTTT", 0, 5, 0, 0},
      {"ACGTACGT", "GTACGT", 0, 9999, 1, 0},  // b is a without its first two letters
      {"ACGTACGT", "ACGTAC", 0, 9999, 0, 0},
      {"ACGTACGT", "ACGT", 0, 9999, 0, 0},
      // A shorter a (never passed by the adviser) still follows the rule:
      // CGT heads a and follows the first letter of b.
      {"CGTA", "ACGTAC", 0, 9999, 1, 1},
      {"CGTA", "ACGTA", 0, 9999, 1, 0},  // length difference 1: not inside
      {"TACG", "ACGTAC", 0, 9999, 1, 0},
      {"TACG", "ACGTAC", 1, 9999, 1, 1},  // inside through the reverse complement CGTA
  };
  for (const row& r : rows) {
    EXPECT_EQ(hamming(r.a, r.b, r.strands), r.hamming) << r.a << " " << r.b << " " << r.strands;
    EXPECT_EQ(overlap(r.a, r.b, r.strands), r.overlap) << r.a << " " << r.b << " " << r.strands;
    EXPECT_EQ(inside(r.a, r.b, r.strands), r.inside) << r.a << " " << r.b << " " << r.strands;
  }
}

// A repeated oligo becomes one record, and which values survive depends on the order of the lines
// as well as on their ranks and scores.
TEST(MotifList, RepeatedOligosMergeByRankAndScore) {
  {
    // The second line has the worse rank but the better score: the record keeps rank 1 from the
    // first line and takes the score 4.10 from the second.
    motiflists l;
    readlist("1) ACGTAC 3.50 1\n2) ACGTAC 4.10 1\n", l);
    ASSERT_EQ(l.count[0], 1);
    EXPECT_EQ(find(l, "ACGTAC").rank, 1);
    EXPECT_EQ(find(l, "ACGTAC").score, 4.10f);
  }
  {
    // The same two lines the other way round. The later line has the better rank but a lower
    // score, and it changes nothing: rank 2, score 4.10 and one mismatch all stay from the first
    // line.
    motiflists l;
    readlist("2) ACGTAC 4.10 1\n1) ACGTAC 3.50 0\n", l);
    EXPECT_EQ(find(l, "ACGTAC").rank, 2);
    EXPECT_EQ(find(l, "ACGTAC").score, 4.10f);
    EXPECT_EQ(find(l, "ACGTAC").errors, 1);
  }
  {
    motiflists l;  // equal ranks keep the higher score, and its mismatches
    // The second line replaces score 1.00 by 2.00 and brings its 0 mismatches along; the third, at
    // 1.50, is below the score now held and is ignored.
    readlist("3) ACGTAC 1.00 1\n3) ACGTAC 2.00 0\n3) ACGTAC 1.50 1\n", l);
    EXPECT_EQ(find(l, "ACGTAC").score, 2.00f);
    EXPECT_EQ(find(l, "ACGTAC").errors, 0);
  }
}

// Checks how lines are counted, how oligos are shared out by length and how each list is sorted.
// Rejected lines must be reported by number without stopping the reading.
TEST(MotifList, ListsByLengthSortedByScoreWithTheLastReadFirstOnTies) {
  motiflists l;
  std::string err;
  readlist(
      "\n  1) ACGTACGT 2.00 2\n\n2) TTTTTTTTTT 1.00 3\nnot a motif\n3) GGGGGGGG 2.00 2\n"
      "4) CCCCCCCC 5.50 2\n5) ACG 9.00 1\n6) AAAAAAAAAAAAAA 1.00 4\n7) AAAAAAAAAAAAA 1.00 4\n",
      l, &err);
  EXPECT_EQ(l.linesseen, 8);
  EXPECT_EQ(l.count[0], 0);
  EXPECT_EQ(l.count[1], 3);
  EXPECT_EQ(l.count[2], 1);
  EXPECT_EQ(l.count[3], 1);  // the 13-letter oligo joins the 12-mers
  // CCCCCCCC leads with 5.50. The other two tie at 2.00, and GGGGGGGG, read after ACGTACGT, goes
  // before it.
  std::vector<std::string> eights;
  for (const motifnode* m : records(l, 1)) eights.push_back(m->oligo);
  EXPECT_EQ(eights, (std::vector<std::string>{"CCCCCCCC", "GGGGGGGG", "ACGTACGT"}));
  EXPECT_NE(err.find("Skipping line 3 of"), std::string::npos) << err;
  EXPECT_NE(err.find(": not a motif line\n"), std::string::npos);
  EXPECT_NE(err.find("Skipping line 6 of"), std::string::npos);
  EXPECT_NE(err.find(": an oligo of 3 letters (6 to 13 expected)\n"), std::string::npos);
  EXPECT_NE(err.find("Skipping line 7 of"), std::string::npos);
  EXPECT_NE(err.find(": an oligo of 14 letters (6 to 13 expected)\n"), std::string::npos);
}

// Reads and groups a list and returns a pointer that stays valid until the program ends. The
// static deque makes this work: adding at its end never moves the elements already there, so a
// test can hold several results and references into their nodes at once.
motiflists* grouped(const std::string& text, int reversed) {
  static std::deque<motiflists> keep;
  motiflists& l = keep.emplace_back();
  readlist(text, l);
  groupmotifs(l, reversed);
  return &l;
}

// Takes the kinds of link one at a time. A link marks both motifs, raises redundant on both and
// puts the oligo of each into the brothers of the other.
TEST(Grouping, LinksNearIdentityNestingAndTheDoubleLink) {
  // Near-identity: equal lengths within the later motif's mismatches.
  motiflists* a = grouped("1) ACGTACGT 3.00 2\n2) ACGTACGA 2.00 2\n", 0);
  // The two oligos differ only in their last letter, T against A, which is within the 2 mismatches
  // allowed.
  const motifnode &p = find(*a, "ACGTACGT"), &q = find(*a, "ACGTACGA");
  EXPECT_TRUE(p.related && q.related);
  EXPECT_EQ(p.redundant, 1);
  EXPECT_EQ(q.redundant, 1);
  EXPECT_EQ(p.brothers, (std::deque<std::string>{"ACGTACGA"}));
  EXPECT_EQ(q.brothers, (std::deque<std::string>{"ACGTACGT"}));
  // The same pair as two best motifs: no link.
  motiflists* b = grouped("1) ACGTACGT 3.00 2\n1) ACGTACGA 2.00 2\n", 0);
  // The oligos and mismatches are those of the first case; only the second rank changed from 2 to
  // 1, so the rank alone prevents the link.
  EXPECT_EQ(find(*b, "ACGTACGT").redundant, 0);
  // Nesting has no rank condition; the 8-mer of rank 1 is interesting, the
  // nested but unrelated 6-mer is not.
  motiflists* c = grouped("3) CGTACG 1.00 1\n1) ACGTACGT 3.00 2\n", 0);
  // CGTACG is letters 2 to 7 of ACGTACGT, so it is nested, and the link forms although the shorter
  // motif has the worse rank.
  EXPECT_TRUE(find(*c, "CGTACG").nested && find(*c, "ACGTACGT").nested);
  EXPECT_EQ(find(*c, "CGTACG").redundant, 1);
  EXPECT_TRUE(interesting(find(*c, "ACGTACGT")));
  EXPECT_FALSE(interesting(find(*c, "CGTACG")));
  // Overlap (the 6-mer is the 8-mer without its first two letters) and
  // nesting: two links, the other oligo twice in each list.
  motiflists* d = grouped("1) GTACGT 2.00 1\n2) ACGTACGT 3.00 2\n", 0);
  // redundant counts links, not different partners: one pair that is linked in two ways gives 2,
  // and brothers repeats the name to match.
  const motifnode &six = find(*d, "GTACGT"), &eight = find(*d, "ACGTACGT");
  EXPECT_EQ(six.redundant, 2);
  EXPECT_EQ(eight.redundant, 2);
  EXPECT_EQ(six.brothers, (std::deque<std::string>{"ACGTACGT", "ACGTACGT"}));
  EXPECT_EQ(eight.brothers, (std::deque<std::string>{"GTACGT", "GTACGT"}));
  EXPECT_TRUE(interesting(six) && interesting(eight));
  // With both strands a reverse complement counts as the same oligo.
  motiflists* e = grouped("1) AAAACC 2.00 1\n2) GGTTTT 1.00 1\n", 1);
  // The reverse complement of GGTTTT is AAAACC, so both strands give distance 0. On one strand all
  // six letters differ, far beyond the single mismatch allowed, and no link forms.
  EXPECT_TRUE(find(*e, "GGTTTT").related);
  motiflists* f = grouped("1) AAAACC 2.00 1\n2) GGTTTT 1.00 1\n", 0);
  EXPECT_FALSE(find(*f, "GGTTTT").related);
}

// The rule depends on length. A 6-mer needs both nested and related whatever its rank, while a
// longer oligo with one of the links also needs rank 1.
TEST(Grouping, InterestingMotifs) {
  motifnode m;
  m.oligo = "ACGTAC";
  m.rank = 1;
  EXPECT_FALSE(interesting(m));  // a 6-mer needs both links
  m.nested = m.related = 1;
  // Rank 7 shows that the rank plays no part for a 6-mer that has both links.
  m.rank = 7;
  EXPECT_TRUE(interesting(m));
  // The 10-mer keeps only its related link. At rank 7 that is not enough; rank 1 below turns the
  // answer round with nothing else changed.
  m.oligo = "ACGTACGTAC";
  m.nested = 0;
  EXPECT_FALSE(interesting(m));
  m.rank = 1;
  EXPECT_TRUE(interesting(m));
}

// What one run of the program leaves behind: its exit status and messages, and the text and HTML
// reports.
struct adviced {
  testsupport::runresult run;
  std::string mok, html;
};

// Writes the sequences and the motif list side by side, runs the program inside that directory and
// reads back both reports. The program finds the list by adding .mix to the sequence file's name.
// Relative names keep the temporary path out of the messages, so they can be compared whole.
adviced advise(const tempdir& dir, const std::string& fasta, const std::string& mix,
               const std::vector<std::string>& extra = {}) {
  dir.write("in.fa", fasta);
  dir.write("in.fa.mix", mix);
  std::vector<std::string> args = {"in.fa"};
  args.insert(args.end(), extra.begin(), extra.end());
  adviced a;
  a.run = testsupport::run(testsupport::program("adviser.out"), args, dir.path(), "./adviser.out");
  a.mok = dir.read("in.fa.mok");
  a.html = dir.read("in.fa.html");
  return a;
}

// The plain-text and HTML frequency-matrix blocks of an m-row matrix whose
// rows each hold `n` in the column of the oligo's letter (both halves).
std::string matrixtext(const std::string& oligo, int n) {
  // Tabs and runs of spaces in the headings are part of the expected bytes and must not be tidied.
  std::string s =
      "\n\t                   Frequency Matrix               \n\t      All Occurrences  \t\t      "
      "Best Occurrences  \n\t    A     C     G     T\t\t    A     C     G     T\n";
  for (std::size_t j = 0; j < oligo.size(); ++j) {
    char row[128];
    int c[4] = {0, 0, 0, 0};
    // The position in "ACGT" is the column number, so oligos given here may hold only these four
    // capitals. For GATTAC with n = 2, row 1 has 2 under G and 0 elsewhere.
    c[std::string("ACGT").find(oligo[j])] = n;
    // The same four counts are printed twice, which is right only where every occurrence is also a
    // best one, as in the sequences used here.
    std::snprintf(row, sizeof row, "%zu \t%5d %5d %5d %5d\t\t%5d %5d %5d %5d\n", j + 1, c[0], c[1],
                  c[2], c[3], c[0], c[1], c[2], c[3]);
    s += row;
  }
  return s + "\n==========================================\n";
}

std::string matrixhtml(const std::string& oligo, int n) {
  // The table leaves its rows and cells unclosed; a report is compared byte for byte, so this
  // markup has to stay exactly as it is.
  std::string s =
      "<br><TABLE WIDTH = 250><CAPTION><b>Frequency Matrix</b></CAPTION><TR><TH><TH colspan=\"5\">  "
      "All Occs <TH> <TH> <TH colspan=\"5\">  Best Occs<TR align = \"right\"><b><TH> <TH>  <TH><span "
      "style='color:green'>A</span><TH><span style='color:blue'>C</span><TH><span "
      "style='color:gold'>G</span><TH><span style='color:red'>T</span><TH> <TH> <TH><span "
      "style='color:green'>A</span><TH><span style='color:blue'>C</span><TH><span "
      "style='color:gold'>G</span><TH><span style='color:red'>T</span></b>";
  for (std::size_t j = 0; j < oligo.size(); ++j) {
    char row[256];
    int c[4] = {0, 0, 0, 0};
    c[std::string("ACGT").find(oligo[j])] = n;
    std::snprintf(row, sizeof row,
                  "<TR ALIGN=\"right\"><TD><b>%zu</b> <TD>\t<TD>%d<TD> %d<TD> %d<TD> %d<TD>|<TD>\t"
                  "<TD>%d<TD> %d<TD> %d<TD> %d",
                  j + 1, c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]);
    s += row;
  }
  return s + "</TABLE><br><br><HR><br>";
}

// Puts each letter in a span of its own, with colours listed in the order A, C, G, T to match the
// position found in "ACGT". These are the colours of the matrix headings too.
std::string coloured(const std::string& oligo) {
  std::string s;
  const char* colour[] = {"green", "blue", "gold", "red"};
  for (char c : oligo)
    s += std::string("<span style='color:") + colour[std::string("ACGT").find(c)] + "'>" + c +
         "</span>";
  return s;
}

// GATTAC (rank 1) and ATTACA (rank 2) overlap by one letter and both lie in
// GATTACAA: all three are linked twice and interesting. Two 6-mers make one
// tier, which shows GATTAC and GATTACAA. GATTAC occurs exactly at position 1
// of s1 and 3 of s2 (N = 2, each row one letter twice: 100 for both, and
// every other window holds a letter never seen at its row); GATTACAA has no
// occurrence within 2 mismatches, so its block lists nothing.
const std::string fasta = ">s1\nGATTACA\n>s2\nTTGATTAC\n";
const std::string mix = "1) GATTAC 2.00 1\n2) ATTACA 1.50 1\n1) GATTACAA 3.00 2\n";

// With both strands the report gains only the reverse complement under each motif. The sites,
// percentages and matrices stay the same, since no site on the other strand is expected. The block
// of GATTACAA keeps its site heading and a matrix of zeros.
std::string expectedmok(bool both) {
  return "\nYour sequences:\n\nSequence 1 : >s1\nSequence 2 : >s2\n\n\n**** MY ADVICE ****\n\n"
         "\n *** Interesting motifs (highest-ranking) seem to be : \n"
         "\n\nGATTAC\n" + std::string(both ? "GTAATC\n " : "") +
         "\n2 redundant motifs found:\nGATTACAA - ATTACA - \n"
         "\nBest occurrences: \nSeq  St  oligo  pos  match\n"
         "  1 +  GATTAC     1  (100.00) \n  2 +  GATTAC     3  (100.00) \n" +
         matrixtext("GATTAC", 2) + "\n\nGATTACAA\n" + std::string(both ? "TTGTAATC\n " : "") +
         "\n2 redundant motifs found:\nATTACA - GATTAC - \n"
         "\nBest occurrences: \nSeq  St  oligo  pos  match\n" +
         matrixtext("GATTACAA", 0);
}

// Holds the same content as the text report, in the same order, with both again adding only the
// reverse complements. The closing body and html tags come once, after the last block.
std::string expectedhtml(bool both) {
  const std::string red =
      "<span style='font-size:14.0pt;font-family:courier,garamond,arial,sans-serif;color:red'>";
  // The part common to both site rows: strand, then the coloured oligo between dots. The dots
  // appear only in the HTML, not in the text report.
  const std::string line = " +<b> ." + coloured("GATTAC") + ".</b> ";
  return "\n<br>Your sequences:<br><br>\n\n<span "
         "style='font-size:10.0pt;font-family:courier,garamond,arial,sans-serif;color:black;'>"
         "Sequence 1 : >s1<br>\nSequence 2 : >s2<br>\n</span><span "
         "style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:green;'>"
         "<br><br><big><b>**** MY ADVICE ****</b></big><br><br>\n</span>"
         "<span style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:green'>"
         "<br><b> *** Interesting motifs (highest-ranking) seem to be : </b><br></span>" +
         red + "<br><br><b> GATTAC </b><br>" + (both ? "<b>GTAATC</b><br>" : "") +
         "</span><br>2 redundant motifs found:<br>GATTACAA - ATTACA - <br>"
         "<br>Best occurrences (match percentage): <br>Seq  St  oligo  pos  match\n<br>"
         "  1" + line + "   1  (100.00) <br>\n  2" + line + "   3  (100.00) <br>\n" +
         matrixhtml("GATTAC", 2) + red + "<br><br><b> GATTACAA </b><br>" +
         (both ? "<b>TTGTAATC</b><br>" : "") +
         "</span><br>2 redundant motifs found:<br>ATTACA - GATTAC - <br>"
         "<br>Best occurrences (match percentage): <br>Seq  St  oligo  pos  match\n<br>" +
         matrixhtml("GATTACAA", 0) + "</body></html>";
}

// The progress messages go to the error stream even when the run succeeds, so they are compared as
// a whole along with both reports.
TEST(AdviserRun, OneStrandWholeReports) {
  tempdir dir;
  adviced a = advise(dir, fasta, mix);
  EXPECT_EQ(a.run.status, 0);
  EXPECT_EQ(a.run.err,
            "\nRunning adviser on file in.fa.mix\nWriting output on files in.fa.mok and "
            "in.fa.html\n\nJob completed\n");
  EXPECT_EQ(a.mok, expectedmok(false));
  EXPECT_EQ(a.html, expectedhtml(false));
}

TEST(AdviserRun, BothStrandsWholeReports) {
  tempdir dir;
  adviced a = advise(dir, fasta, mix, {"S"});
  EXPECT_EQ(a.run.status, 0);
  EXPECT_EQ(a.mok, expectedmok(true));
  EXPECT_EQ(a.html, expectedhtml(true));
  // "N", "s" and no second word all mean one strand.
  for (const char* word : {"N", "s"}) {
    // A new directory for each word makes sure that the report read is the one this run wrote.
    tempdir other;
    EXPECT_EQ(advise(other, fasta, mix, {word}).mok, expectedmok(false)) << word;
  }
}

TEST(AdviserRun, TiersFollowTheNumberOfSixMers) {
  const std::string seqs = ">s1\nACGTACGTTTGCA\n";
  std::string eights;
  // Seven 8-mers of rank 1 go into every run unchanged, so any difference between the rows below
  // comes from the number of 6-mers alone.
  for (const char* o : {"ACGTACGT", "CCCCGGGG", "GGGGAAAA", "TTTTCCCC", "AATTGGCC", "CAGTCAGT",
                        "GTCAGTCA"})
    eights += std::string("1) ") + o + " 2.00 2\n";
  // Builds the first n 6-mers with ranks 1 to n and equal scores; n may be at most 10, the size of
  // the table.
  auto sixes = [](int n) {
    std::string s;
    const char* six[] = {"AAAAAA", "CCCCCC", "GGGGGG", "TTTTTT", "ACACAC",
                         "AGAGAG", "ATATAT", "CACACA", "CGCGCG", "CTCTCT"};
    for (int i = 0; i < n; ++i) s += std::to_string(i + 1) + ") " + six[i] + " 1.00 1\n";
    return s;
  };
  // Counts occurrences by restarting one character after each hit.
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  struct row {
    int sixes, blocks, tier0, tier1, noadvice;
  };
  // One 6-mer gives the apology and no block, 2 and 3 both give one block under the first heading,
  // and 10 give five blocks spread over two headings.
  for (row r : {row{1, 0, 0, 0, 1}, row{2, 1, 1, 0, 0}, row{3, 1, 1, 0, 0}, row{10, 5, 1, 1, 0}}) {
    tempdir dir;
    adviced a = advise(dir, seqs, sixes(r.sixes) + eights);
    EXPECT_EQ(a.run.status, 0);
    EXPECT_EQ(count(a.mok, "redundant motifs found"), r.blocks) << r.sixes;
    // The opening bracket matters: without it this search would also match the "(not
    // highest-ranking)" heading counted next.
    EXPECT_EQ(count(a.mok, "(highest-ranking)"), r.tier0) << r.sixes;
    EXPECT_EQ(count(a.mok, "(not highest-ranking)"), r.tier1) << r.sixes;
    EXPECT_EQ(count(a.mok, "Sorry! No advice on this one....."), r.noadvice) << r.sixes;
    // The page must be closed exactly once, also when there is no advice.
    EXPECT_EQ(count(a.html, "</body></html>"), 1);
  }
}

// Two 6-mers are supplied because a single one would end in the apology, with no tier in which to
// look for the 8-mers.
TEST(AdviserRun, AScoreOfZeroEndsItsListInTheReport) {
  tempdir dir;
  // The second 8-mer has score 0: it is linked to the first (one mismatch)
  // but its tier never shows it.
  adviced a = advise(dir, ">s1\nACGTACGTT\n",
                     "1) AAAAAA 1.00 1\n2) CCCCCC 0.50 1\n1) ACGTACGT 2.00 2\n2) ACGTACGA 0.00 2\n");
  EXPECT_NE(a.mok.find("\n\nACGTACGT\n\n1 redundant motifs found:\nACGTACGA - \n"),
            std::string::npos)
      << a.mok;
  // A motif's own block puts its oligo alone on a line, while a list of redundant motifs follows
  // it with a dash. The newlines in the search therefore pick out only the block, which must be
  // absent.
  EXPECT_EQ(a.mok.find("\n\nACGTACGA\n"), std::string::npos);
}

TEST(AdviserRun, EmptyMotifListAndFailures) {
  {
    tempdir dir;
    adviced a = advise(dir, fasta, "");
    // An empty list is an outcome of its own: status 22, not the 1 used for files that cannot be
    // read, and both reports are still written with the apology.
    EXPECT_EQ(a.run.status, 22);
    EXPECT_EQ(a.mok, "\n\nSorry, no interesting motif found\n\n");
    EXPECT_EQ(a.html,
              "<span style='font-size:12.0pt;font-family:courier,garamond,arial,sans-serif;color:"
              "green;'><br><br><b>Sorry, no interesting motif found</b><br><br>\n</span>");
    EXPECT_EQ(a.run.err.find("Job completed"), std::string::npos);
  }
  {
    tempdir dir;  // lines that hold no motif still count as lines
    // One unusable line is enough to leave the empty-list case: the run ends with status 0 and the
    // ordinary "no advice" text. The sequence name also shows that markup characters are escaped
    // in the HTML and left alone in the text report.
    adviced a = advise(dir, ">a<b&c\nACGT\n", "garbage\n");
    EXPECT_EQ(a.run.status, 0);
    EXPECT_NE(a.mok.find("Sequence 1 : >a<b&c\n"), std::string::npos);
    EXPECT_NE(a.html.find("Sequence 1 : >a&lt;b&amp;c<br>\n"), std::string::npos);
    EXPECT_NE(a.mok.find("\nSorry! No advice on this one.....\n"), std::string::npos);
  }
  tempdir dir;
  dir.write("in.fa", fasta);
  dir.write("text.fa", "ACGT\n");
  // All these runs share one directory that never receives a motif list, so each must fail, and
  // the checks at the end can show that none left a report behind.
  auto run = [&](const std::vector<std::string>& args) {
    return testsupport::run(testsupport::program("adviser.out"), args, dir.path());
  };
  auto nolist = run({"in.fa"});
  EXPECT_EQ(nolist.status, 1);
  EXPECT_NE(nolist.err.find("\nCannot open the motif list in.fa.mix\n"), std::string::npos);
  EXPECT_EQ(run({"missing.fa"}).err, "\nError in opening file missing.fa\n");
  EXPECT_EQ(run({"missing.fa"}).status, 1);
  // The file exists but has no header line starting with ">", which gives a different message from
  // a file that cannot be opened.
  EXPECT_EQ(run({"text.fa"}).err, "\nInput file not in FASTA format\nExiting program\n");
  EXPECT_EQ(run({}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("in.fa.mok")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("text.fa.mok")));
}

}  // namespace

namespace {

// Random motif lists in which motifs share pieces, shifted, nested, nearly
// equal and reverse-complemented, with errors past the oligo's length too.
std::string randomlist(std::mt19937& random, int motifs) {
  // Earlier oligos are kept so that later ones can be derived from them; unrelated random oligos
  // would rarely link.
  std::vector<std::string> made;
  std::string text;
  std::uniform_int_distribution<int> length(6, 13), rank(1, 12), errors(0, 5), kind(0, 5);
  for (int k = 0; k < motifs; ++k) {
    std::string o;
    const int n = length(random);
    // The first oligo is always new, and afterwards about one in six is. The rest start from a
    // random earlier one.
    if (!made.empty() && kind(random) > 0) {
      // This is a reference into the vector, so the new oligo must be finished before push_back,
      // which may move the elements.
      const std::string& base = made[random() % made.size()];
      switch (kind(random)) {
        case 0: o = base.substr(1) + "ACGT"[random() % 4]; break;          // shifted
        case 1: o = "ACGT"[random() % 4] + base + "ACGT"[random() % 4]; break;  // holds it
        case 2: o = base; o[random() % o.size()] = "ACGT"[random() % 4]; break;  // nearly equal
        case 3: o = oligoscan::revpattern(base); break;
        // Draws 4 and 5 both land here and drop the first two letters, which makes the overlap
        // between oligos whose lengths differ by two.
        default: o = base.substr(2); break;
      }
      // A result outside 6 to 13 letters becomes a plain copy of its base: a 12-mer extended at
      // both ends would have 14. Such copies also make the reader merge repeated oligos.
      if (o.size() < 6 || o.size() > 13) o = base;
    } else {
      // Half of the draws give A outright and the other half pick evenly among four letters, so A
      // has a chance of 1/2 + 1/8 = 5/8. The bias makes chance similarities more frequent.
      for (int i = 0; i < n; ++i) o += "ACGT"[random() % 2 == 0 ? random() % 4 : 0];
    }
    made.push_back(o);
    // About one motif in six allows 20 mismatches, more than the longest oligo has letters, so
    // that every oligo of equal length lies within its limit.
    const int e = kind(random) == 5 ? 20 : errors(random);
    // Ranks run only from 1 to 12, so equal ranks are common. The remainder is taken before the
    // division, which gives scores from 1.00 to 5.99 and never 0.
    text += std::to_string(rank(random)) + ") " + o + " " + std::to_string(1 + random() % 500 / 100.0) +
            " " + std::to_string(e) + "\n";
  }
  return text;
}

// Compares the grouping in use with a plain walk over every pair, on lists that grow from 10 to
// 187 motifs, for one strand and for both. The fixed seed makes a failing round repeatable.
TEST(Grouping, TheIndexedWalkLinksAsEveryPairDoes) {
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    const std::string text = randomlist(random, 10 + round * 3);
    for (int reversed : {0, 1}) {
      // Grouping writes its links into the lists, so each method gets its own copy read from the
      // same text.
      motiflists fast, slow;
      readlist(text, fast);
      readlist(text, slow);
      groupmotifs(fast, reversed);
      reference::groupeverypair(slow, reversed);
      for (int k = 0; k < 4; ++k) {
        const auto a = records(fast, k), b = records(slow, k);
        // This has to be an ASSERT: with unequal sizes the loop below would index past the shorter
        // vector.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_EQ(a[i]->oligo, b[i]->oligo);
          EXPECT_EQ(a[i]->redundant, b[i]->redundant) << a[i]->oligo << " round " << round;
          EXPECT_EQ(a[i]->related, b[i]->related) << a[i]->oligo;
          EXPECT_EQ(a[i]->nested, b[i]->nested) << a[i]->oligo;
          // Comparing the deques checks order and repeats as well as names, so a faster walk must
          // also find the links in the same order as the full one.
          EXPECT_EQ(a[i]->brothers, b[i]->brothers) << a[i]->oligo << " round " << round;
        }
      }
    }
  }
}

// A walk over every pair of 20000 motifs would make about 200 million comparisons, fewer once
// repeats are merged. No time limit is checked, so a return to that walk would show as a very long
// run.
TEST(Grouping, TwentyThousandMotifsAreGroupedWithoutComparingEveryPair) {
  std::mt19937 random(5);
  motiflists l;
  readlist(randomlist(random, 20000), l);
  groupmotifs(l, 1);  // the walk over every pair took minutes here
  // Each link is counted from both of its ends. The sum only proves that grouping did its work;
  // whether the links are right is tested on the smaller lists above.
  long links = 0;
  for (int k = 0; k < 4; ++k)
    for (const motifnode* m : records(l, k)) links += m->redundant;
  EXPECT_GT(links, 0);
}

// Each of the first six lines has one bad number: a rank one above or one below the range of a
// 32-bit int, a score too large for a double, a score that is not finite, or a mismatch count
// beyond an int.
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
  // Every bad line must be reported under its own number, so one failure cannot hide the lines
  // after it.
  for (int line = 1; line <= 6; ++line)
    EXPECT_NE(message.find("\nSkipping line " + std::to_string(line) + " of " +
                           dir.file("in.fa.mix") + ": not a motif line\n"),
              std::string::npos)
        << line << message;
  EXPECT_EQ(message.find("line 7"), std::string::npos);
  // The bad lines all name AAAAAA and the good one CCCCCC. A bad line that slipped through would
  // therefore appear as a second 6-mer instead of merging unseen.
  ASSERT_EQ(lists.count[0], 1);
  EXPECT_EQ(lists.head[0].next->oligo, "CCCCCC");
  // The largest 32-bit int is still accepted and kept exactly, which fixes the limit between this
  // line and the first, whose rank is one higher.
  EXPECT_EQ(lists.head[0].next->rank, 2147483647);
}

}  // namespace
