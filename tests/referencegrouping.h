// The motif grouping as every ordered pair is walked, kept as the reference
// the indexed grouping is tested against.
#pragma once
#include "grouping.h"

namespace reference {

inline void groupeverypair(adviser::motiflists& lists, int reversed) {
  for (int l = 0; l < 4; ++l)
    for (adviser::motifnode* p = lists.head[l].next; p->score > adviser::walklimit; p = p->next)
      for (int m = l; m < 4; ++m)
        for (adviser::motifnode* q = lists.head[m].next; q->score > adviser::walklimit; q = q->next)
          adviser::linkpair(*p, *q, reversed);
}

}  // namespace reference
