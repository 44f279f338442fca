// The DNA alphabet of the whole suite: letter codes, complements, packed
// windows and mismatch counts. A, C, G, T (either case) are 0, 1, 2, 3, the
// complement of a code b is 3 - b, and every other character is otherbase.
// A packed window holds two bits a letter, its first letter most significant.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace mokaru {

inline constexpr int otherbase = 4;
inline constexpr char baseletters[] = "ACGT";

inline int basecode(char c) {
  switch (c) {
    case 'a': case 'A': return 0;
    case 'c': case 'C': return 1;
    case 'g': case 'G': return 2;
    case 't': case 'T': return 3;
    default: return otherbase;
  }
}

// The upper-case complement of a letter of either case; `other` for every
// other character.
inline char complementletter(char c, char other) {
  const int b = basecode(c);
  return b == otherbase ? other : baseletters[3 - b];
}

// The complement of a letter in its own case; every other character as it is.
inline char complementkeepingcase(char c) {
  const int b = basecode(c);
  if (b == otherbase) return c;
  const char upper = baseletters[3 - b];
  return c >= 'a' ? static_cast<char>(upper - 'A' + 'a') : upper;
}

// The letter helpers of the scans, each named by its case rule.
// A letter's code: A, C, G, T of either case 0 to 3, the end mark '$' that
// the scans put between records 4, any other character -1 (the motif
// finder's upper-case texts).
inline int codeanycase(char c) {
  if (c == '$') return 4;
  const int b = basecode(c);
  return b == otherbase ? -1 : b;
}
// The same of lower-case letters only (the adviser's and the locator's
// texts, where upper case marks what is not scanned): an upper-case letter is -1.
inline int codelowercase(char c) {
  if (c == '$') return 4;
  if (c < 'a' || c > 'z') return -1;
  return codeanycase(c);
}
// The upper-case complement of a letter of either case; any other character
// as it is, or upper-cased.
inline char complementorsame(char c) { return complementletter(c, c); }
inline char complementupper(char c) {
  return complementletter(c, (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
}

// Whether a text holds an A, C, G or T (either case).
inline bool holdsbase(std::string_view text) {
  for (char c : text)
    if (basecode(c) != otherbase) return true;
  return false;
}

// The letters of a packed window of `length` letters.
inline std::string packedletters(std::uint64_t code, int length) {
  std::string word(static_cast<std::size_t>(length), 'A');
  for (int k = 0; k < length; ++k) word[length - 1 - k] = baseletters[(code >> (2 * k)) & 3];
  return word;
}

// The packed code of the reverse complement of a window of `length` letters:
// each letter complemented (v XOR 3), then the letters reversed.
inline std::uint32_t reversecode(std::uint32_t code, int length) {
  std::uint32_t out = 0;
  for (int k = 0; k < length; ++k) {
    out = (out << 2) | ((code & 3u) ^ 3u);
    code >>= 2;
  }
  return out;
}

// The low bit of each of the last m letters of a packed window (m 1 to 32).
inline std::uint64_t lowbits(int m) {
  return m == 32 ? 0x5555555555555555ULL : (std::uint64_t{1} << (2 * m)) / 3;
}

// The number of set bits of v when only the low bit of each two-bit letter
// may be set, by sums of neighbouring fields: plain integer operations, so
// that loops over windows vectorise and no popcount instruction is needed.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::uint32_t countletterbits(std::uint32_t v) {
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0Fu;
  v = v + (v >> 8);
  v = v + (v >> 16);
  return v & 0xFFu;
}
inline int countletterbits(std::uint64_t v) {
  return static_cast<int>(countletterbits(static_cast<std::uint32_t>(v)) +
                          countletterbits(static_cast<std::uint32_t>(v >> 32)));
}

// The letters that differ between two packed windows among those `lows`
// marks (lowbits): a letter differs when either of its two bits does.
inline int differingletters(std::uint64_t a, std::uint64_t b, std::uint64_t lows) {
  const std::uint64_t x = a ^ b;
  return countletterbits((x | (x >> 1)) & lows);
}

}  // namespace mokaru
