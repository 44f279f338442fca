// The DNA letters as codes: A, C, G, T (either case) are 0, 1, 2, 3, the
// complement of a code b is 3 - b, and every other character is otherbase.
#pragma once

namespace mokaru {

inline constexpr int otherbase = 4;

inline int basecode(char c) {
  switch (c) {
    case 'a': case 'A': return 0;
    case 'c': case 'C': return 1;
    case 'g': case 'G': return 2;
    case 't': case 'T': return 3;
    default: return otherbase;
  }
}

}  // namespace mokaru
