// The motif finder's letter and oligo tests of the rules, letter by letter:
// the search compares packed codes instead (common/alphabet.h), so these are
// kept for the tests only.
#pragma once
#include <string>

#include "alphabet.h"

namespace finder {

// Upper-case letter of a code: 0 A, 1 C, 2 G, anything else T.
inline char inttochar(int code) { return mokaru::baseletters[code >= 0 && code <= 2 ? code : 3]; }

// 1 when more than `limit` of the first a.size() positions differ between a
// and b (exact, case-sensitive), else 0. b holds at least a.size() characters.
inline int hamming(const std::string& a, const std::string& b, int limit) {
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && ++count > limit) return 1;
  }
  return 0;
}

}  // namespace finder
