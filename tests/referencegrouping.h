// The motif grouping as every ordered pair is walked, kept as the reference
// the indexed grouping is tested against.
#pragma once
#include "grouping.h"
#include "oligocompare.h"

namespace reference {

inline void groupeverypair(adviser::motiflists& lists, int reversed) {
  auto link = [](adviser::motifnode& p, adviser::motifnode& q) {
    ++p.redundant;
    ++q.redundant;
    q.brothers.push_front(p.oligo);
    p.brothers.push_front(q.oligo);
  };
  for (int l = 0; l < 4; ++l)
    for (adviser::motifnode* p = lists.head[l].next; p->score > adviser::walklimit; p = p->next)
      for (int m = l; m < 4; ++m)
        for (adviser::motifnode* q = lists.head[m].next; q->score > adviser::walklimit; q = q->next) {
          if (q->oligo == p->oligo) continue;
          if (adviser::overlap(q->oligo, p->oligo, reversed) && p->rank < q->rank) {
            link(*p, *q);
            p->related = q->related = 1;
          }
          if (adviser::hamming(q->oligo, p->oligo, reversed) <= q->errors && p->rank < q->rank) {
            link(*p, *q);
            p->related = q->related = 1;
          }
          if (p->oligo.size() != q->oligo.size() && adviser::inside(p->oligo, q->oligo, reversed)) {
            link(*p, *q);
            p->nested = q->nested = 1;
          }
        }
}

}  // namespace reference
