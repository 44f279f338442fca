// Nucleotide primitives of the motif finder and the shared list sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "listsort.h"
#include "primitives.h"

using namespace finder;

namespace {

TEST(FinderPrimitives, LetterCodes) {
  const std::pair<char, int> codes[] = {{'a', 0}, {'A', 0}, {'c', 1}, {'C', 1}, {'g', 2},
                                        {'G', 2}, {'t', 3}, {'T', 3}, {'$', 4}, {'N', -1},
                                        {'n', -1}, {' ', -1}};
  for (auto [c, code] : codes) EXPECT_EQ(chartoint(c), code) << c;
  EXPECT_EQ(std::string() + inttochar(0) + inttochar(1) + inttochar(2) + inttochar(3) +
                inttochar(7) + inttochar(-1),
            "ACGTTT");
  const std::pair<char, char> complements[] = {{'a', 'T'}, {'A', 'T'}, {'c', 'G'}, {'G', 'C'},
                                               {'t', 'A'}, {'N', 'N'}, {'n', 'n'}, {'$', '$'}};
  for (auto [c, rc] : complements) EXPECT_EQ(revcomp(c), rc) << c;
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
  EXPECT_EQ(pattolong("ACGT"), 27);
  EXPECT_EQ(pattolong("acgt"), 27);
  EXPECT_EQ(pattolong("TTTTTTTTTTTT"), 16777215);
  EXPECT_EQ(pattolong(""), 0);
  EXPECT_EQ(pattolong("AN"), -1);  // unchecked: N enters with -1
}

TEST(FinderPrimitives, BoundedMismatchTest) {
  EXPECT_EQ(hamming("ACGT", "ACGA", 0), 1);
  EXPECT_EQ(hamming("ACGT", "ACGA", 1), 0);
  EXPECT_EQ(hamming("ACGT", "acgt", 3), 1);
  EXPECT_EQ(hamming("ACGT", "acgt", 4), 0);
  EXPECT_EQ(hamming("ACGT", "ACGT", 0), 0);
  EXPECT_EQ(hamming("ACG", "ACGTTT", 0), 0);  // only length(a) positions
}

TEST(FinderPrimitives, AllowedLengthAndMismatchPairs) {
  for (int W = 0; W <= 14; ++W)
    for (int e = -1; e <= 6; ++e) {
      int allowed = e >= 0 && ((W == 6 && e <= 1) || (W == 8 && e <= 3) ||
                               ((W == 10 || W == 12) && e <= 4));
      EXPECT_EQ(checkmotifanderror(W, e), allowed) << W << " " << e;
    }
}

struct rec {
  double score;
  std::uint16_t key;
  int id;
  rec* next = nullptr;
  double primarykey() const { return score; }
  std::uint16_t secondarykey() const { return key; }
};

// Builds a list of records ending at `end`, sorts it and returns the ids in order.
std::vector<int> sorted(const std::vector<std::pair<double, int>>& keys) {
  std::deque<rec> pool;
  rec end{mokaru::endscore, 0, -1};
  rec* head = &end;
  for (int i = static_cast<int>(keys.size()) - 1; i >= 0; --i) {
    pool.push_back({keys[i].first, static_cast<std::uint16_t>(keys[i].second), i, head});
    head = &pool.back();
  }
  rec* first = mokaru::mergesrt(head, static_cast<long>(keys.size()), &end);
  std::vector<int> ids;
  for (rec* r = first; r != &end; r = r->next) ids.push_back(r->id);
  return ids;
}

TEST(ListSort, OrdersByBothKeysDescendingAndIsStable) {
  EXPECT_EQ(sorted({{2.0, 1}, {5.0, 0}, {2.0, 3}}), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(sorted({{2.0, 3}, {2.0, 3}}), (std::vector<int>{0, 1}));
  EXPECT_EQ(sorted({{7.0, 9}}), (std::vector<int>{0}));
  // The secondary key compares as unsigned 16-bit: 65535 above 1.
  EXPECT_EQ(sorted({{1.0, 1}, {1.0, 65535}}), (std::vector<int>{1, 0}));
  // Odd lengths and many ties against a straightforward stable sort.
  std::vector<std::pair<double, int>> keys;
  for (int i = 0; i < 1001; ++i) keys.push_back({static_cast<double>((i * 37) % 7), (i * 13) % 5});
  std::vector<int> expected(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) expected[i] = static_cast<int>(i);
  std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
    if (keys[a].first != keys[b].first) return keys[a].first > keys[b].first;
    return keys[a].second > keys[b].second;
  });
  EXPECT_EQ(sorted(keys), expected);
}

TEST(ListSort, NotANumberKeysNeitherCrashNorLoseRecords) {
  const double nan = std::nan("");
  std::vector<int> ids = sorted({{nan, 0}, {1.0, 0}, {nan, 2}, {3.0, 1}, {nan, 1}});
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
