// The common library's list sort and dinucleotide shuffle: the sort against
// a straightforward stable sort, the shuffle against what an Eulerian
// shuffle must keep and reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dinucshuffle.h"
#include "listsort.h"
#include "threads.h"

namespace {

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

std::map<std::string, int> dinucleotides(const std::string& s) {
  std::map<std::string, int> d;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) ++d[s.substr(i, 2)];
  return d;
}

TEST(DinucleotideShuffle, KeepsEndsAndDinucleotidesOfAnySequence) {
  std::mt19937 random(7);
  mokaru::randomsource source(11);
  for (int round = 0; round < 300; ++round) {
    const std::string letters = round % 3 == 0 ? "AT" : round % 3 == 1 ? "ACGT" : "AAAAAAAACG";
    std::uniform_int_distribution<int> length(0, 80), letter(0, letters.size() - 1);
    std::string s;
    for (int n = length(random); n > 0; --n) s += letters[letter(random)];
    const std::string t = mokaru::dinucleotideshuffle(s, source);
    ASSERT_EQ(t.size(), s.size());
    if (s.empty()) continue;
    EXPECT_EQ(t.front(), s.front()) << s;
    EXPECT_EQ(t.back(), s.back()) << s;
    EXPECT_EQ(dinucleotides(t), dinucleotides(s)) << s;
  }
}

// The draws below(n) takes, one at a time: the largest multiple of n is the
// limit of the draws it keeps.
std::uint64_t referencebelow(mokaru::randomsource& random, std::uint64_t n) {
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t r;
  do r = random.next();
  while (r >= limit);
  return r % n;
}

TEST(DinucleotideShuffle, DrawsAndSkipsTakeTheGeneratorAlike) {
  // Bounds whose rejected block is empty, tiny, or about half of the draws.
  for (std::uint64_t n : std::vector<std::uint64_t>{1, 2, 3, 7, 1000, 4097, 8191, 8192, 65535, (1ull << 32) + 1,
                                                   (1ull << 63) + 1, UINT64_MAX}) {
    mokaru::randomsource a(n), b(n), c(n);
    for (int k = 0; k < 2000; ++k) {
      ASSERT_EQ(a.below(n), referencebelow(b, n)) << n;
      c.skipbelow(n);
      ASSERT_EQ(a.state, b.state);
      ASSERT_EQ(c.state, b.state);
    }
  }
  // A shuffle from the transitions is the shuffle of the letters, and
  // skipping it moves the generator as far.
  std::mt19937 random(8);
  mokaru::randomsource a(3), b(3), c(3);
  for (int round = 0; round < 500; ++round) {
    const std::string letters = round % 3 == 0 ? "AT" : round % 3 == 1 ? "ACGT" : "AAAAAAAACG";
    std::string s;
    for (int n = static_cast<int>(random() % 120); n > 0; --n) s += letters[random() % letters.size()];
    const mokaru::transitions t = mokaru::transitionsof(s);
    EXPECT_EQ(mokaru::dinucleotideshuffle(t, a), mokaru::dinucleotideshuffle(s, b)) << s;
    mokaru::skipdinucleotideshuffle(t, c);
    ASSERT_EQ(a.state, b.state) << s;
    ASSERT_EQ(c.state, b.state) << s;
  }
}

// Altschul and Erickson's shuffle step by step, with the draws of
// referencebelow: a random arborescence of last exits towards the last
// letter by loop-erased walks, every letter's other edges in random order
// (Fisher-Yates from the end) with its last exit kept last, then the walk.
std::string referenceshuffle(const std::string& s, mokaru::randomsource& random) {
  if (s.size() < 3) return s;
  auto code = [](char c) { return static_cast<int>(std::string("ACGT").find(c)); };
  std::vector<int> edges[4];
  for (std::size_t i = 0; i + 1 < s.size(); ++i) edges[code(s[i])].push_back(code(s[i + 1]));
  const int first = code(s.front()), last = code(s.back());
  bool intree[4] = {false, false, false, false};
  int exit[4] = {0, 0, 0, 0};
  intree[last] = true;
  for (int v = 0; v < 4; ++v) {
    if (edges[v].empty()) continue;
    for (int u = v; !intree[u]; u = edges[u][exit[u]]) exit[u] = static_cast<int>(referencebelow(random, edges[u].size()));
    for (int u = v; !intree[u]; u = edges[u][exit[u]]) intree[u] = true;
  }
  for (int v = 0; v < 4; ++v) {
    if (edges[v].empty()) continue;
    if (v != last) std::swap(edges[v][exit[v]], edges[v].back());
    for (std::size_t i = v != last ? edges[v].size() - 1 : edges[v].size(); i > 1; --i)
      std::swap(edges[v][i - 1], edges[v][referencebelow(random, i)]);
  }
  std::string out(1, s.front());
  std::size_t used[4] = {0, 0, 0, 0};
  for (int u = first; out.size() < s.size();) {
    u = edges[u][used[u]++];
    out += "ACGT"[u];
  }
  return out;
}

TEST(DinucleotideShuffle, EveryShuffleIsTheStepByStepOnesWithTheSameDraws) {
  std::mt19937 random(19);
  for (int round = 0; round < 400; ++round) {
    // Short and long runs (past the draws' table of bounds), one letter
    // dominant or not.
    const std::string letters = round % 4 == 0 ? "AT" : round % 4 == 1 ? "ACGT" : round % 4 == 2 ? "AAAAAAAACG" : "ACGTT";
    const int length = round % 50 == 7 ? 40000 + static_cast<int>(random() % 3000) : static_cast<int>(random() % 700);
    std::string s;
    for (int n = length; n > 0; --n) s += letters[random() % letters.size()];
    mokaru::randomsource a(round), b(round);
    ASSERT_EQ(mokaru::dinucleotideshuffle(s, a), referenceshuffle(s, b)) << s.size();
    ASSERT_EQ(a.state, b.state);
  }
}

TEST(DinucleotideShuffle, ReachesEveryArrangementAboutEquallyOften) {
  // AACAGATCA has 24 arrangements with its ends and dinucleotides.
  const std::string s = "AACAGATCA";
  std::set<std::string> arrangements;
  std::string p = s;
  std::sort(p.begin(), p.end());
  do {
    if (p.front() == s.front() && p.back() == s.back() && dinucleotides(p) == dinucleotides(s))
      arrangements.insert(p);
  } while (std::next_permutation(p.begin(), p.end()));
  ASSERT_EQ(arrangements.size(), 24u);
  mokaru::randomsource source(2026);
  std::map<std::string, int> seen;
  const int draws = 48000;
  for (int i = 0; i < draws; ++i) ++seen[mokaru::dinucleotideshuffle(s, source)];
  ASSERT_EQ(seen.size(), arrangements.size());
  for (auto& [arrangement, n] : seen) {
    EXPECT_TRUE(arrangements.count(arrangement)) << arrangement;
    EXPECT_NEAR(n, draws / 24, draws / 24 * 0.15) << arrangement;
  }
}

// The sort on threads against std::sort: sizes around its piece size (one
// piece, uneven pieces), repeated values, a strict order with ties broken by
// index, at 1 to 8 threads.
TEST(ParallelSort, GivesStdSortsOrderAtAnyThreadCount) {
  std::mt19937 random(2026);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1000}, std::size_t{131071}, std::size_t{600001}}) {
    std::vector<std::uint32_t> values(n);
    for (std::uint32_t& v : values) v = static_cast<std::uint32_t>(random() % 5000);
    std::vector<double> keys(n);
    for (double& k : keys) k = static_cast<double>(random() % 100) / 8.0;
    auto byKey = [&](std::uint32_t a, std::uint32_t b) { return keys[a] != keys[b] ? keys[a] > keys[b] : a < b; };
    std::vector<std::uint32_t> expected = values, indices(n);
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<std::uint32_t>(n - 1 - i);
    std::vector<std::uint32_t> expectedindices = indices;
    std::sort(expectedindices.begin(), expectedindices.end(), byKey);
    for (const int threads : {1, 2, 3, 4, 8}) {
      std::vector<std::uint32_t> got = values, gotindices = indices;
      mokaru::parallelsort(got, threads, std::less<std::uint32_t>{});
      mokaru::parallelsort(gotindices, threads, byKey);
      EXPECT_EQ(got, expected) << n << " values, " << threads << " threads";
      EXPECT_EQ(gotindices, expectedindices) << n << " values, " << threads << " threads";
    }
  }
}

}  // namespace
