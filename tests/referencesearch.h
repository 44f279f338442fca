// A straightforward candidate search, letter by letter from the rules of the
// search, kept only as the reference the fast paths are tested against.
#pragma once
#include <string>
#include <vector>

#include "fastainput.h"
#include "motifsearch.h"
#include "scoring.h"

namespace reference {

struct candidate {
  std::string oligo;
  int seqnum;
  double score;
};

struct result {
  std::vector<candidate> list;                 // in enumeration order (oldest first)
  std::vector<std::vector<char>> usedpos;      // after the search
  std::vector<finder::countresult> counts;     // of every candidate
  std::vector<std::vector<int>> besthere, inbestseq;  // of every candidate
  std::vector<int> reached;                    // first sequence left uncompared
};

inline std::string reversecomplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return r;
}

inline int mismatches(const std::string& text, int r, const std::string& oligo) {
  int d = 0;
  for (std::size_t m = 0; m < oligo.size(); ++m) {
    const char c = text[r + m];
    const bool letter = c == 'A' || c == 'C' || c == 'G' || c == 'T';
    if (!letter || c != oligo[m]) ++d;  // another character never equals a letter
  }
  return d;
}

// The search on a store already masked (maskseqs), scoring with `st`'s
// tables through the finder's own scoring of the per-sequence results.
inline result search(const finder::searchstate& st) {
  const finder::runsettings& s = st.settings;
  const finder::seqstore& store = st.store;
  const int W = s.winlen;
  result out;
  out.usedpos = store.usedpos;
  std::vector<int> besthere(store.totseq), inbestseq(store.totseq);
  for (int seq = 0; seq < store.totseq; ++seq) {
    const int L = store.lens[seq];
    for (int p = 0; p <= L - W - 1; ++p) {
      if (out.usedpos[seq][p]) continue;
      out.usedpos[seq][p] = 1;
      const std::string X = store.sequence[seq].substr(p, W);
      const std::string RC = reversecomplement(X);
      finder::countresult counted;
      for (int t = 0; t < store.totseq; ++t) {
        besthere[t] = -1;
        inbestseq[t] = -1;
      }
      int reached = store.totseq;
      for (int t = 0; t < store.totseq; ++t) {
        const int Lt = store.lens[t];
        if (Lt < W) continue;
        if (counted.support + (store.totseq - t) < s.MINREP) {
          reached = t;
          break;
        }
        int best = 1000, atbest = 0, localerror = s.MAXERR;
        bool seen = false;
        for (int r = 0; r <= Lt - W; ++r) {
          const int dF = mismatches(store.sequence[t], r, X);
          int d;
          if (!s.reversed) {
            if (dF > localerror) continue;
            d = dF;
          } else {
            const int dR = mismatches(store.sequence[t], r, RC);
            if (dF <= localerror && dF <= dR) d = dF;
            else if (dR <= localerror && dR < dF) d = dR;
            else continue;
          }
          if (d == 0) out.usedpos[t][r] = 1;
          ++counted.total;
          if (!seen) {
            seen = true;
            ++counted.support;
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
          besthere[t] = best;
          inbestseq[t] = atbest;
        }
      }
      const double score = counted.support < s.MINREP
                               ? -1.0
                               : finder::scorepat(st, X, counted, besthere.data(), inbestseq.data());
      out.list.push_back({X, seq, score});
      out.counts.push_back(counted);
      out.besthere.push_back(besthere);
      out.inbestseq.push_back(inbestseq);
      out.reached.push_back(reached);
    }
  }
  return out;
}

}  // namespace reference
