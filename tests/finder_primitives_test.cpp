// Nucleotide primitives of the motif finder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "alphabet.h"
#include "primitives.h"
#include "referenceoligos.h"

using namespace finder;

namespace {

// Checks the helpers against fixed values, from single letters up to whole oligos. Letters become
// the codes 0 to 3, which then act as base-4 digits when an oligo is packed into one number. The
// mismatch helper answers within or beyond a bound, and the last test sweeps the length and
// mismatch pairs that are accepted. The tests share no state, so their order does not matter.
TEST(FinderPrimitives, LetterCodes) {
  const std::pair<char, int> codes[] = {{'a', 0}, {'A', 0}, {'c', 1}, {'C', 1}, {'g', 2},
                                        {'G', 2}, {'t', 3}, {'T', 3}, {'$', 4}, {'N', -1},
                                        {'n', -1}, {' ', -1}};
  for (auto [c, code] : codes) EXPECT_EQ(mokaru::codeanycase(c), code) << c;
  // Codes outside 0 to 3 come back as T, so 7 and -1 supply the last two letters.
  EXPECT_EQ(std::string() + inttochar(0) + inttochar(1) + inttochar(2) + inttochar(3) +
                inttochar(7) + inttochar(-1),
            "ACGTTT");
  // Complements of bases come out in upper case even for lower-case input, while other characters
  // keep their case.
  const std::pair<char, char> complements[] = {{'a', 'T'}, {'A', 'T'}, {'c', 'G'}, {'G', 'C'},
                                               {'t', 'A'}, {'N', 'N'}, {'n', 'n'}, {'$', '$'}};
  for (auto [c, rc] : complements) EXPECT_EQ(mokaru::complementorsame(c), rc) << c;
  EXPECT_EQ(reversepat("AACG"), "CGTT");
  EXPECT_EQ(reversepat("ACGT"), "ACGT");
  EXPECT_EQ(reversepat("acgn"), "nCGT");  // other characters unchanged
  EXPECT_EQ(isvalid('A') + isvalid('C') + isvalid('G') + isvalid('T'), 4);
  EXPECT_EQ(isvalid('a') + isvalid('N') + isvalid('\r'), 0);
}

TEST(FinderPrimitives, OligoCodes) {
  EXPECT_EQ(pattolong("AAAAAA"), 0);
  EXPECT_EQ(pattolong("AAAAAC"), 1);
  EXPECT_EQ(pattolong("AAAACA"), 4);
  EXPECT_EQ(pattolong("TTTTTT"), 4095);
  // The leftmost letter is the most significant digit: 0*64 + 1*16 + 2*4 + 3 = 27.
  EXPECT_EQ(pattolong("ACGT"), 27);
  EXPECT_EQ(pattolong("acgt"), 27);
  EXPECT_EQ(pattolong("TTTTTTTTTTTT"), 16777215);
  EXPECT_EQ(pattolong(""), 0);
  // This -1 is plain arithmetic, 0*4 - 1, and not an error code.
  EXPECT_EQ(pattolong("AN"), -1);  // unchecked: N enters with -1
}

TEST(FinderPrimitives, BoundedMismatchTest) {
  // The result is a flag, not a distance: 1 when the mismatches exceed the third argument, 0 when
  // they do not.
  EXPECT_EQ(hamming("ACGT", "ACGA", 0), 1);
  EXPECT_EQ(hamming("ACGT", "ACGA", 1), 0);
  // Comparison is case-sensitive, so all four positions differ and a bound of 3 is exceeded.
  EXPECT_EQ(hamming("ACGT", "acgt", 3), 1);
  EXPECT_EQ(hamming("ACGT", "acgt", 4), 0);
  EXPECT_EQ(hamming("ACGT", "ACGT", 0), 0);
  EXPECT_EQ(hamming("ACG", "ACGTTT", 0), 0);  // only length(a) positions
}

TEST(FinderPrimitives, AllowedLengthAndMismatchPairs) {
  for (int W = 0; W <= 14; ++W)
    for (int e = -1; e <= 6; ++e) {
      // Without the e >= 0 guard, the upper limits alone would accept e = -1 for the four
      // permitted lengths.
      int allowed = e >= 0 && ((W == 6 && e <= 1) || (W == 8 && e <= 3) ||
                               ((W == 10 || W == 12) && e <= 4));
      EXPECT_EQ(checkmotifanderror(W, e), allowed) << W << " " << e;
    }
}

}  // namespace
