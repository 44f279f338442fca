#include "grouping.h"

#include "advicereport.h"
#include "oligocompare.h"

namespace adviser {

namespace {

void link(motifnode& p, motifnode& q) {
  ++p.redundant;
  ++q.redundant;
  q.brothers.push_front(p.oligo);
  p.brothers.push_front(q.oligo);
}

}  // namespace

void groupmotifs(motiflists& lists, int reversed) {
  for (int l = 0; l < 4; ++l) {
    for (motifnode* p = lists.head[l].next; p->score > -111.0f; p = p->next) {
      for (int m = l; m < 4; ++m) {
        for (motifnode* q = lists.head[m].next; q->score > -111.0f; q = q->next) {
          if (q->oligo == p->oligo) continue;
          if (overlap(q->oligo, p->oligo, reversed) && p->rank < q->rank) {
            link(*p, *q);
            p->related = q->related = 1;
          }
          if (hamming(q->oligo, p->oligo, reversed) <= q->errors && p->rank < q->rank) {
            link(*p, *q);
            p->related = q->related = 1;
          }
          if (p->oligo.size() != q->oligo.size() && inside(p->oligo, q->oligo, reversed)) {
            link(*p, *q);
            p->nested = q->nested = 1;
          }
        }
      }
    }
  }
}

bool interesting(const motifnode& m) {
  return (m.nested && m.related) || (m.rank == 1 && m.oligo.size() > 6);
}

void measuremotifs(motiflists& lists, const seqstore& store) {
  for (int k = 0; k < 4; ++k) {
    for (motifnode* m = lists.head[k].next; m->score > -111.0f; m = m->next) {
      if (!interesting(*m)) continue;
      const int MAXERR = m->errors;
      m->stats = scanoccs(store, m->oligo, MAXERR);
      m->occs = static_cast<std::uint16_t>(m->stats.total);
    }
  }
}

}  // namespace adviser

namespace adviser {

std::vector<const motifnode*> walktiers(motiflists& lists, const seqstore& store, std::FILE* OF,
                                        std::FILE* HF) {
  std::vector<const motifnode*> advised;
  motifnode* pointer[4];
  for (int k = 0; k < 4; ++k) pointer[k] = &lists.head[k];
  int adviceflag = 1;
  const long tiers = lists.count[0] / 2;
  for (long r = 0; r < tiers; ++r) {
    for (int k = 0; k < 4; ++k) {
      if (k == 0 && r <= 1) {
        writetierheading(OF, HF, static_cast<int>(r));
        adviceflag = 0;
      }
      if (pointer[k]->next->score > 0.0f) {
        pointer[k] = pointer[k]->next;
        if (interesting(*pointer[k])) {
          writemotifblock(OF, HF, *pointer[k], store);
          advised.push_back(pointer[k]);
        }
      }
    }
  }
  if (adviceflag) writenoadvice(OF, HF);
  return advised;
}

}  // namespace adviser
