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

std::uint64_t randomsource::accepted(std::uint64_t n) {
  // Rejects the top partial block so every value is equally likely. A draw
  // at or below UINT64_MAX - n lies under that block whatever n is, which
  // spares the division that finds it.
  std::uint64_t r = next();
  if (r > UINT64_MAX - n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    while (r >= limit) r = next();
  }
  return r;
}

namespace {

// floor(2^64 / n) for 2 <= n < fastbelow: then for any 64-bit r, q =
// floor(r x that / 2^64) is floor(r / n) or one less, so r - q n less n once
// when it reaches n is r % n, from a multiply instead of a division.
#if defined(__SIZEOF_INT128__)
constexpr std::uint64_t fastbelow = 8192;
const std::array<std::uint64_t, fastbelow>& reciprocals() {
  static const std::array<std::uint64_t, fastbelow> table = [] {
    std::array<std::uint64_t, fastbelow> t{};
    for (std::uint64_t n = 2; n < fastbelow; ++n)
      t[n] = static_cast<std::uint64_t>((static_cast<unsigned __int128>(1) << 64) / n);
    return t;
  }();
  return table;
}
#endif

std::uint64_t remainder(std::uint64_t r, std::uint64_t n) {
#if defined(__SIZEOF_INT128__)
  if (n < 2 || n >= fastbelow) return r % n;
  const std::uint64_t q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(r) * reciprocals()[n]) >> 64);
  const std::uint64_t rest = r - q * n;
  return rest >= n ? rest - n : rest;
#else
  return r % n;
#endif
}

}  // namespace

std::uint64_t randomsource::below(std::uint64_t n) { return remainder(accepted(n), n); }

void randomsource::skipbelow(std::uint64_t n) { accepted(n); }

namespace {

int code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }

// A random arborescence towards the last letter (Wilson's loop-erased
// walks): for every other letter with edges, the index in its edges of the
// one it leaves by last.
std::array<int, 4> lastexits(const transitions& t, randomsource& random) {
  std::array<bool, 4> intree{};
  std::array<int, 4> exit{};
  intree[t.last] = true;
  for (int v = 0; v < 4; ++v) {
    if (t.edges[v].empty()) continue;
    int u = v;
    while (!intree[u]) {
      exit[u] = static_cast<int>(random.below(t.edges[u].size()));
      u = t.edges[u][exit[u]];
    }
    u = v;
    while (!intree[u]) {
      intree[u] = true;
      u = t.edges[u][exit[u]];
    }
  }
  return exit;
}

// How many of a letter's edges are put in random order: all but its last
// exit, which stays at the end.
std::size_t shuffled(const transitions& t, int v) {
  return v != t.last ? t.edges[v].size() - 1 : t.edges[v].size();
}

}  // namespace

transitions transitionsof(const std::string& letters) {
  transitions t;
  t.letters = letters.size();
  if (letters.empty()) return t;
  for (std::size_t i = 0; i + 1 < letters.size(); ++i)
    t.edges[code(letters[i])].push_back(static_cast<std::uint8_t>(code(letters[i + 1])));
  t.first = code(letters.front());
  t.last = code(letters.back());
  return t;
}

std::string dinucleotideshuffle(const std::string& letters, randomsource& random) {
  if (letters.size() < 3) return letters;
  return dinucleotideshuffle(transitionsof(letters), random);
}

std::string dinucleotideshuffle(const transitions& t, randomsource& random) {
  std::string result(t.letters, 'A');
  dinucleotideshuffle(t, random, "ACGT", result.data());
  return result;
}

void dinucleotideshuffle(const transitions& t, randomsource& random, const char* alphabet, char* out) {
  const std::size_t n = t.letters;
  // Every letter's edges one after the other in one buffer the thread
  // keeps, which the shuffle reorders.
  thread_local std::vector<std::uint8_t> edges;
  std::array<std::size_t, 4> begin{}, count{};
  edges.clear();
  for (int v = 0; v < 4; ++v) {
    begin[v] = edges.size();
    count[v] = t.edges[v].size();
    edges.insert(edges.end(), t.edges[v].begin(), t.edges[v].end());
  }
  if (n >= 3) {
    const std::array<int, 4> exit = lastexits(t, random);
    // Every other edge of a letter in random order, its last exit at the end.
    for (int v = 0; v < 4; ++v) {
      if (count[v] == 0) continue;
      std::uint8_t* own = edges.data() + begin[v];
      if (v != t.last) std::swap(own[exit[v]], own[count[v] - 1]);
      for (std::size_t i = shuffled(t, v); i > 1; --i) std::swap(own[i - 1], own[random.below(i)]);
    }
  }
  // The walk from the first letter, taking each letter's edges in order
  // (with fewer than 3 letters, the letters themselves).
  if (n == 0) return;
  std::array<const std::uint8_t*, 4> next{};
  for (int v = 0; v < 4; ++v) next[v] = edges.data() + begin[v];
  int u = t.first;
  out[0] = alphabet[u];
  for (std::size_t i = 1; i < n; ++i) {
    u = *next[u]++;
    out[i] = alphabet[u];
  }
}

void skipdinucleotideshuffle(const transitions& t, randomsource& random) {
  if (t.letters < 3) return;
  lastexits(t, random);
  for (int v = 0; v < 4; ++v) {
    if (t.edges[v].empty()) continue;
    for (std::size_t i = shuffled(t, v); i > 1; --i) random.skipbelow(i);
  }
}

}  // namespace mokaru
