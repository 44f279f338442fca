// Background tables filled in memory for the motif finder's tests (uniform,
// or pseudo-random but fixed), and the settings of a search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fastainput.h"
#include "freqtables.h"
#include "runsettings.h"

namespace testsupport {

inline finder::freqtables uniformtables() {
  finder::freqtables t;
  t.sixmers.assign(finder::sixmercount, 1.0 / finder::sixmercount);
  t.eightmers.assign(finder::eightmercount, 1.0 / finder::eightmercount);
  finder::filltenmers(t);
  return t;
}

inline finder::freqtables skewedtables() {
  finder::freqtables t;
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return 1 + static_cast<double>((state >> 33) % 1000);
  };
  t.sixmers.resize(finder::sixmercount);
  t.eightmers.resize(finder::eightmercount);
  double s6 = 0, s8 = 0;
  for (double& v : t.sixmers) s6 += (v = next());
  for (double& v : t.eightmers) s8 += (v = next());
  for (double& v : t.sixmers) v /= s6;
  for (double& v : t.eightmers) v /= s8;
  finder::filltenmers(t);
  return t;
}

// A search of oligos of W letters within e mismatches, reported when they
// occur in at least minrep sequences.
inline finder::runsettings searchsettings(int W, int e, int minrep, int reversed = 0, int onlybest = 1) {
  finder::runsettings s;
  s.winlen = W;
  s.MAXERR = e;
  s.MINREP = minrep;
  s.reversed = reversed;
  s.onlybestflag = onlybest;
  return s;
}

// The input of these sequences (named >s0, >s1, ...), masked for motifs of
// W letters.
inline finder::seqstore storeof(const std::vector<std::string>& sequences, int W) {
  finder::seqstore st;
  for (const std::string& seq : sequences) {
    st.name.push_back(">s" + std::to_string(st.sequence.size()));
    st.sequence.push_back(seq);
    st.lens.push_back(static_cast<int>(seq.size()));
    st.totlen += static_cast<long long>(seq.size());
    st.usedpos.emplace_back(seq.size(), 0);
  }
  st.totseq = static_cast<int>(sequences.size());
  st.besthere.assign(st.totseq, -1);
  st.inbestseq.assign(st.totseq, -1);
  finder::maskseqs(st, W);
  return st;
}

}  // namespace testsupport
