#include "motifsearch.h"

#include <bit>

#include "expectedfreq.h"
#include "primitives.h"
#include "scoring.h"

namespace finder {

searchstate::searchstate(const runsettings& s, seqstore& st, const freqtables& t)
    : settings(s), store(st), tables(t), windows(st.totseq) {
  const int W = s.winlen;
  for (int i = 0; i < st.totseq; ++i) {
    const std::string& seq = st.sequence[i];
    const int L = st.lens[i];
    if (L < W) continue;
    std::vector<packedwindow>& out = windows[i];
    out.resize(L - W + 1);
    const std::uint32_t keep = (1u << (2 * W)) - 1;
    std::uint32_t code = 0, bad = 0;
    for (int j = 0; j < L; ++j) {
      const int letter = isvalid(seq[j]) ? chartoint(seq[j]) : -1;
      code = ((code << 2) | static_cast<std::uint32_t>(letter < 0 ? 0 : letter)) & keep;
      bad = ((bad << 2) | (letter < 0 ? 1u : 0u)) & keep;
      if (j >= W - 1) out[j - W + 1] = {code, bad};
    }
  }
}

namespace {

inline int mismatchcount(const packedwindow& w, std::uint32_t oligo, std::uint32_t low) {
  const std::uint32_t x = w.code ^ oligo;
  return std::popcount(((x | (x >> 1)) & low) | w.bad);
}

}  // namespace

countresult countocc(searchstate& st, const std::string& oligo) {
  const runsettings& s = st.settings;
  seqstore& store = st.store;
  const int W = s.winlen;
  const std::uint32_t low = 0x55555555u & ((1u << (2 * W)) - 1);
  const std::uint32_t forward = detail::oligocode(oligo);
  const std::uint32_t backward = s.reversed ? detail::oligocode(reversepat(oligo)) : 0;
  countresult result;
  for (int t = 0; t < store.totseq; ++t) {
    store.besthere[t] = -1;
    store.inbestseq[t] = -1;
  }
  for (int t = 0; t < store.totseq; ++t) {
    if (store.lens[t] < W) continue;
    // The candidate can no longer reach MINREP: this sequence and all later
    // ones are left uncompared.
    if (result.support + (store.totseq - t) < s.MINREP) break;
    const std::vector<packedwindow>& win = st.windows[t];
    std::vector<char>& used = store.usedpos[t];
    const int n = static_cast<int>(win.size());
    int localerror = s.MAXERR;
    int best = 1000;
    int atbest = 0;
    bool seen = false;
    for (int r = 0; r < n; ++r) {
      int d = mismatchcount(win[r], forward, low);
      if (s.reversed) {
        const int dr = mismatchcount(win[r], backward, low);
        if (!(d <= localerror && d <= dr)) {
          if (dr <= localerror && dr < d)
            d = dr;
          else
            continue;
        }
      } else if (d > localerror) {
        continue;
      }
      if (d == 0) used[r] = 1;
      ++result.total;
      if (!seen) {
        seen = true;
        ++result.support;
        best = d;
        atbest = 1;
      } else if (d == best) {
        ++atbest;
      } else if (d < best) {
        best = d;
        atbest = 1;
        if (s.onlybestflag) localerror = d;
      }
    }
    if (seen) {
      store.besthere[t] = best;
      store.inbestseq[t] = atbest;
    }
  }
  return result;
}

void searchmotifs(searchstate& st, candidatelist& list, std::FILE* err) {
  const runsettings& s = st.settings;
  seqstore& store = st.store;
  const int W = s.winlen;
  for (int seq = 0; seq < store.totseq; ++seq) {
    if (s.verbose) std::fprintf(err, "Processing sequence %s\n", store.name[seq].c_str());
    const int L = store.lens[seq];
    // The last window (start L - W) is counted but never opens a candidate.
    for (int p = 0; p < L - W; ++p) {
      if (s.verbose && p % 100 == 0) std::fprintf(err, "Position %d\n", p);
      if (store.usedpos[seq][p]) continue;
      store.usedpos[seq][p] = 1;
      patnode& cand = list.pool.emplace_back();
      cand.oligo = store.sequence[seq].substr(p, W);
      cand.seqnum = static_cast<std::uint16_t>(seq);
      cand.next = list.headpat.next;
      list.headpat.next = &cand;
      ++list.mycounter;
      const countresult counted = countocc(st, cand.oligo);
      if (counted.support < s.MINREP)
        cand.score = -1.0;
      else
        cand.score = scorepat(st, cand.oligo, counted);
    }
  }
}

}  // namespace finder
