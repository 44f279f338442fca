#include "grouping.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "advicereport.h"
#include "oligocompare.h"
#include "oligoletters.h"
#include "threads.h"

namespace adviser {

namespace {

void link(motifnode& p, motifnode& q) {
  ++p.redundant;
  ++q.redundant;
  q.brothers.push_front(p.oligo);
  p.brothers.push_front(q.oligo);
}

}  // namespace

void linkpair(motifnode& p, motifnode& q, int reversed) {
  if (q.oligo == p.oligo) return;
  if (overlap(q.oligo, p.oligo, reversed) && p.rank < q.rank) {
    link(p, q);
    p.related = q.related = 1;
  }
  if (hamming(q.oligo, p.oligo, reversed) <= q.errors && p.rank < q.rank) {
    link(p, q);
    p.related = q.related = 1;
  }
  if (p.oligo.size() != q.oligo.size() && inside(p.oligo, q.oligo, reversed)) {
    link(p, q);
    p.nested = q.nested = 1;
  }
}

namespace {

// Keys under which a motif q can be found by every p that one of the tests
// could link with it: for the overlap test q (or its reverse complement)
// without its first one or two letters, and without its last one or two;
// for near-identity one of errors + 1 blocks of q (or its reverse
// complement) in place, since within that many mismatches one block is
// equal; for nesting q's three substrings two letters shorter.
struct motifindex {
  std::unordered_map<std::string, std::vector<std::size_t>> tails, heads, blocks, inner;

  static std::string block(const std::string& s, int count, int k) {
    const std::size_t n = s.size();
    const std::size_t from = n * k / count, to = n * (k + 1) / count;
    return std::to_string(n) + ":" + std::to_string(count) + ":" + std::to_string(k) + ":" +
           s.substr(from, to - from);
  }

  void add(const motifnode& q, std::size_t id, int reversed) {
    std::vector<std::string> forms{q.oligo};
    if (reversed) forms.push_back(oligoscan::revpattern(q.oligo));
    const std::size_t n = q.oligo.size();
    for (const std::string& a : forms) {
      for (std::size_t i = 1; i <= 2 && i < n; ++i) {
        tails[a.substr(i)].push_back(id);
        heads[a.substr(0, n - i)].push_back(id);
      }
      // More mismatches than letters allow any oligo of the length: the
      // blocks are then n + 1, some empty, shared by every such oligo.
      const int count = std::min(std::max(0, q.errors), static_cast<int>(n)) + 1;
      for (int k = 0; k < count; ++k) blocks[block(a, count, k)].push_back(id);
    }
    if (n >= 2)
      for (std::size_t k = 0; k <= 2; ++k) inner[q.oligo.substr(k, n - 2)].push_back(id);
  }

  // Every motif that may link with p (a superset), by id.
  std::vector<std::size_t> candidates(const motifnode& p, int reversed, int maxerrors) const {
    std::vector<std::size_t> out;
    auto take = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& map,
                    const std::string& key) {
      const auto it = map.find(key);
      if (it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    };
    const std::string& b = p.oligo;
    const std::size_t lp = b.size();
    for (std::size_t len = 1; len <= lp; ++len) take(tails, b.substr(0, len));
    for (std::size_t i = 1; i <= 2 && i < lp; ++i)
      for (std::size_t len = 1; i + len <= lp; ++len) take(heads, b.substr(i, len));
    for (int count = 1; count <= std::min(maxerrors, static_cast<int>(lp)) + 1; ++count)
      for (int k = 0; k < count; ++k) take(blocks, block(b, count, k));
    take(inner, b);
    if (reversed) take(inner, oligoscan::revpattern(b));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
};

}  // namespace

void groupmotifs(motiflists& lists, int reversed) {
  // Every motif in walk order: list by list, each in its sorted order.
  std::vector<motifnode*> all;
  std::size_t liststart[5] = {0, 0, 0, 0, 0};
  int maxerrors = 0;
  for (int l = 0; l < 4; ++l) {
    liststart[l] = all.size();
    for (motifnode* p = lists.head[l].next; p->score > walklimit; p = p->next) {
      all.push_back(p);
      maxerrors = std::max(maxerrors, p->errors);
    }
  }
  liststart[4] = all.size();
  motifindex index;
  for (std::size_t id = 0; id < all.size(); ++id) index.add(*all[id], id, reversed);
  // The pairs in the order of the walk over every pair (p, then each q of
  // p's list and the later lists), tested only where a test may pass.
  for (int l = 0; l < 4; ++l)
    for (std::size_t pid = liststart[l]; pid < liststart[l + 1]; ++pid)
      for (std::size_t qid : index.candidates(*all[pid], reversed, maxerrors))
        if (qid >= liststart[l]) linkpair(*all[pid], *all[qid], reversed);
}

bool interesting(const motifnode& m) {
  return (m.nested && m.related) || (m.rank == 1 && m.oligo.size() > 6);
}

void measuremotifs(motiflists& lists, const oligoscan::seqstore& store, int threads) {
  std::vector<motifnode*> measured;
  for (int k = 0; k < 4; ++k)
    for (motifnode* m = lists.head[k].next; m->score > walklimit; m = m->next)
      if (interesting(*m)) measured.push_back(m);
  // Each motif's scan reads the store only and writes its own node.
  mokaru::parallelfor(static_cast<int>(measured.size()), threads, [&](int k) {
    motifnode* m = measured[k];
    const int MAXERR = m->errors;
    m->stats = oligoscan::scanoccs(store, m->oligo, MAXERR);
    m->occs = static_cast<std::uint16_t>(m->stats.total);
  });
}

}  // namespace adviser
