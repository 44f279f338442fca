#include "dinucshuffle.h"

#include <array>
#include <utility>
#include <vector>

namespace mokaru {

std::uint64_t randomsource::next() {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t randomsource::below(std::uint64_t n) {
  // Rejects the top partial block so every value is equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return r % n;
}

namespace {
int code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }
}  // namespace

std::string dinucleotideshuffle(const std::string& letters, randomsource& random) {
  const std::size_t n = letters.size();
  if (n < 3) return letters;
  // The letters that follow each letter, in sequence order: the edges of the
  // transition multigraph.
  std::array<std::vector<int>, 4> edges;
  for (std::size_t i = 0; i + 1 < n; ++i) edges[code(letters[i])].push_back(code(letters[i + 1]));
  const int first = code(letters[0]);
  const int last = code(letters[n - 1]);

  // A random arborescence towards the last letter (Wilson's loop-erased
  // walks): for every other letter with edges, the edge it leaves by last.
  std::array<bool, 4> intree{};
  std::array<int, 4> exit{};  // index into edges[v] of the last exit
  intree[last] = true;
  for (int v = 0; v < 4; ++v) {
    if (edges[v].empty()) continue;
    int u = v;
    while (!intree[u]) {
      exit[u] = static_cast<int>(random.below(edges[u].size()));
      u = edges[u][exit[u]];
    }
    u = v;
    while (!intree[u]) {
      intree[u] = true;
      u = edges[u][exit[u]];
    }
  }
  // Every other edge of a letter in random order, its last exit at the end.
  for (int v = 0; v < 4; ++v) {
    std::vector<int>& out = edges[v];
    if (out.empty()) continue;
    if (v != last) std::swap(out[exit[v]], out.back());
    const std::size_t shuffled = v != last ? out.size() - 1 : out.size();
    for (std::size_t i = shuffled; i > 1; --i) std::swap(out[i - 1], out[random.below(i)]);
  }
  // The walk from the first letter, taking each letter's edges in order.
  std::string result;
  result.reserve(n);
  std::array<std::size_t, 4> used{};
  int u = first;
  result.push_back("ACGT"[u]);
  for (std::size_t i = 1; i < n; ++i) {
    u = edges[u][used[u]++];
    result.push_back("ACGT"[u]);
  }
  return result;
}

}  // namespace mokaru
