/*
 * Counts pairs of short words at fixed distances in a set of sequences and ranks them by how
 * unlikely their sequence counts are under a background word model. searchdyads makes one task for
 * each word length and spacer; searchone counts and scores that task in tables of its own, so the
 * parallel tasks share read-only input alone. Their shortlists are then joined, sorted and cut.
 * The model must hold a table for each word length searched, which either model builder provides
 * for 1 to 5. finddyad goes the other way, from one key to its places in the sequences.
 */
#include "dyadsearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>

#include "alphabet.h"
#include "binomialtail.h"
#include "threads.h"

namespace dyads {

namespace {

// The code of the k-letter word at every start of `t`, -1 where the word
// holds a letter other than a, c, g, t.
void wordcodes(std::string_view t, int k, std::vector<std::int32_t>& out) {
  // The buffer is reused from text to text, so it is emptied even when the text is too short for a
  // word.
  out.clear();
  if (t.size() < static_cast<std::size_t>(k)) return;
  const std::uint32_t mask = (1u << (2 * k)) - 1;
  std::uint32_t code = 0;
  int valid = 0;  // letters since the last other one
  for (std::size_t p = 0; p < t.size(); ++p) {
    const int b = mokaru::basecode(t[p]);
    if (b == mokaru::otherbase) {
      valid = 0;
      code = 0;
    } else {
      code = ((code << 2) | static_cast<std::uint32_t>(b)) & mask;
      ++valid;
    }
    // Entry i belongs to the word starting at i, so the list has t.size() - k + 1 entries. For k =
    // 3, "acgnacg" gives 6, -1, -1, -1, 6: the n spoils the three words that cover it.
    if (p + 1 >= static_cast<std::size_t>(k)) out.push_back(valid >= k ? static_cast<std::int32_t>(code) : -1);
  }
}

// Ties in log10p fall through to the key, so two different dyads never compare equal. The cut to
// `keep` and the final order therefore do not depend on which thread finished first.
bool better(const dyadscore& a, const dyadscore& b) {
  if (a.log10p != b.log10p) return a.log10p < b.log10p;
  if (a.key.word != b.key.word) return a.key.word < b.key.word;
  if (a.key.spacer != b.key.spacer) return a.key.spacer < b.key.spacer;
  return a.key.code < b.key.code;
}

// What the scoring of one (word, spacer) needs about the windows: how many
// sequences have m windows, for every m.
struct windowcounts {
  std::vector<std::pair<long long, int>> bycount;  // (m, sequences), m > 0
  long long total = 0;
  long long most = 0;
};

// Texts shorter than the span add nothing. Lengths 100, 100 and 50 with a span of 17 give 84, 84
// and 34 windows: bycount (34, 1), (84, 2), total 202, most 84.
windowcounts windowsof(const std::vector<std::string_view>& texts, int span) {
  std::map<long long, int> h;
  windowcounts w;
  for (std::string_view t : texts) {
    const long long m = static_cast<long long>(t.size()) - span + 1;
    if (m <= 0) continue;
    ++h[m];
    w.total += m;
    w.most = std::max(w.most, m);
  }
  w.bycount.assign(h.begin(), h.end());
  return w;
}

// P(a window holds the site) = 1 - (1 - r)^m.
double holdprobability(double r, long long m) {
  if (r >= 1.0) return 1.0;
  // log1p and expm1 keep the digits of a tiny r, which computing 1 - r first would round away.
  return -std::expm1(static_cast<double>(m) * std::log1p(-r));
}

struct task {
  int word, spacer;
};

// The dyads of one (word, spacer): counted, then the `keep` best scored.
std::vector<dyadscore> searchone(const std::vector<std::string_view>& texts, const wordmodel& model,
                                 const dyadsettings& s, int k, int spacer, double logtested,
                                 const std::vector<double>& lfact) {
  const int bits = 2 * k;
  const std::uint32_t words = 1u << bits;
  const std::size_t size = static_cast<std::size_t>(words) * words;
  // The tables are indexed by the whole dyad code, so they have 16^k entries: 4,096 for k = 3 and
  // 1,048,576 for k = 5. The -1 marks a dyad not met yet.
  std::vector<std::int32_t> seqs(size, 0), lastseq(size, -1), lastpos(size, -1);
  std::vector<std::int64_t> occ(size, 0);
  std::vector<std::uint32_t> rc(words);
  for (std::uint32_t w = 0; w < words; ++w) rc[w] = mokaru::reversecode(w, k);
  const int span = 2 * k + spacer;
  const int N = static_cast<int>(texts.size());

  std::vector<std::int32_t> codes;
  for (int i = 0; i < N; ++i) {
    const std::string_view t = texts[i];
    if (t.size() < static_cast<std::size_t>(span)) continue;
    wordcodes(t, k, codes);
    const int windows = static_cast<int>(t.size()) - span + 1;
    // Counts a sequence once and a window once for dyad d, even if both strands or several
    // neighbours lead to it. Remembering just the last sequence and position is enough because
    // windows are visited in order and all touches of one window come together.
    auto touch = [&](std::uint32_t d, int p) {
      if (lastseq[d] != i) {
        lastseq[d] = i;
        lastpos[d] = p;
        ++seqs[d];
        ++occ[d];
      } else if (lastpos[d] != p) {
        lastpos[d] = p;
        ++occ[d];
      }
    };
    auto touchnear = [&](std::uint32_t c, int p) {
      touch(c, p);
      if (s.mismatches == 0) return;
      // XOR with 1, 2 or 3 on a letter's two bits gives the three other letters, so a window
      // touches 1 + 6k codes: 19 for k = 3.
      for (int j = 0; j < 2 * k; ++j)
        for (std::uint32_t x = 1; x < 4; ++x) touch(c ^ (x << (2 * j)), p);
    };
    for (int p = 0; p < windows; ++p) {
      const std::int32_t a = codes[p], b = codes[p + k + spacer];
      if (a < 0 || b < 0) continue;
      const std::uint32_t c = (static_cast<std::uint32_t>(a) << bits) | static_cast<std::uint32_t>(b);
      touchnear(c, p);
      if (s.bothstrands) touchnear((rc[b] << bits) | rc[a], p);
    }
  }

  // Per window the probability of the dyad within the mismatches, from
  // the words' probabilities.
  const std::vector<double>& P = model.words[k];
  std::vector<double> Q;  // P summed over the word and its one-mismatch neighbours
  if (s.mismatches > 0) {
    // Q[w] includes w itself, so Q[a] - P[a] in windowprob is the chance of exactly one mismatch
    // in the first word.
    Q.assign(words, 0.0);
    for (std::uint32_t w = 0; w < words; ++w) {
      double sum = P[w];
      for (int j = 0; j < k; ++j)
        for (std::uint32_t x = 1; x < 4; ++x) sum += P[w ^ (x << (2 * j))];
      Q[w] = sum;
    }
  }
  auto windowprob = [&](std::uint32_t d) {
    const std::uint32_t a = d >> bits, b = d & (words - 1);
    if (s.mismatches == 0) return P[a] * P[b];
    // At most one mismatch over both words: the first exact and the second within one, or the
    // first off by one and the second exact. With k = 3 and equal letters this is (10 + 9) / 4096,
    // matching the 19 codes touched.
    return P[a] * Q[b] + (Q[a] - P[a]) * P[b];
  };

  const windowcounts wc = windowsof(texts, span);
  std::vector<dyadscore> heap;  // the worst on top
  // The standard heap keeps the greatest element on top, so ordering by `better` puts the worst
  // kept dyad at the front, where a newcomer is compared with it.
  const auto worse = [](const dyadscore& a, const dyadscore& b) { return better(a, b); };
  if (wc.total == 0) return heap;
  for (std::uint32_t d = 0; d < size; ++d) {
    const int n = seqs[d];
    if (n < 2) continue;
    const std::uint32_t a = d >> bits, b = d & (words - 1);
    const std::uint32_t r2 = (rc[b] << bits) | rc[a];
    // A site and its reverse complement have the same counts here, because each window touches
    // both, so skipping the larger code loses nothing.
    if (s.bothstrands && r2 < d) continue;  // the site once, as its smaller code
    double r = windowprob(d);
    // A site that is its own reverse complement has one way to match, so its probability is not
    // doubled.
    if (s.bothstrands && r2 != d) r += windowprob(r2);
    r = std::min(r, 1.0);
    const bool full = static_cast<int>(heap.size()) >= s.keep;
    dyadscore x;
    x.key = {k, spacer, d};
    if (full) {
      // A lower bound of the sequences' mean probability (the holding
      // probability is concave in m) gives a lower bound of the tail: its
      // first term, then the tail itself, must beat the worst kept.
      const double qlow = holdprobability(r, wc.most) * static_cast<double>(wc.total) /
                          (static_cast<double>(N) * static_cast<double>(wc.most));
      // Back from log10 to the natural logarithm that the binomial functions work in. With the
      // windows 84, 84 and 34, qlow is 202 / 252, about 0.80, of the longest sequence's holding
      // probability.
      const double worst = heap.front().log10p * std::log(10.0);
      if (qlow > 0.0 && qlow < 1.0) {
        // One term of the tail can never exceed the whole tail, so this cheaper test goes first.
        // The strict comparison lets ties through for `better` to settle by key.
        if (mokaru::logbinomialterm(lfact, n, N, std::log(qlow), std::log1p(-qlow)) > worst) continue;
      }
      if (mokaru::logbinomialtail(lfact, n, N, qlow) > worst) continue;
    }
    double sum = 0.0;
    for (const auto& [m, count] : wc.bycount) sum += count * holdprobability(r, m);
    // Divides by all N sequences; those too short for a window count as ones that cannot hold the
    // dyad.
    const double q = sum / N;
    x.sequences = n;
    x.occurrences = occ[d];
    x.expectedsequences = sum;
    x.expectedoccurrences = r * static_cast<double>(wc.total);
    x.log10p = mokaru::logbinomialtail(lfact, n, N, q) / std::log(10.0);
    x.log10e = x.log10p + logtested;
    if (full) {
      if (!better(x, heap.front())) continue;
      // pop_heap moves the worst to the back, where x overwrites it; the push_heap below then
      // restores the heap in both branches.
      std::pop_heap(heap.begin(), heap.end(), worse);
      heap.back() = x;
    } else {
      heap.push_back(x);
    }
    std::push_heap(heap.begin(), heap.end(), worse);
  }
  return heap;
}

}  // namespace

bool operator==(const dyadkey& a, const dyadkey& b) {
  return a.word == b.word && a.spacer == b.spacer && a.code == b.code;
}

// Swapping the words and reversing each undoes itself when applied twice. AAC-N5-GGG becomes
// CCC-N5-GTT.
dyadkey reversekey(const dyadkey& d) {
  const int bits = 2 * d.word;
  const std::uint32_t a = d.code >> bits, b = d.code & ((1u << bits) - 1);
  return {d.word, d.spacer, (mokaru::reversecode(b, d.word) << bits) | mokaru::reversecode(a, d.word)};
}

std::string pattern(const dyadkey& d) {
  std::string out;
  for (int j = 2 * d.word - 1; j >= 0; --j) {
    out += mokaru::baseletters[(d.code >> (2 * j)) & 3u];
    // For three-letter words j runs from 5 to 0 and the spacer follows j = 3, the last letter of
    // the first word.
    if (j == d.word) out.append(static_cast<std::size_t>(d.spacer), 'N');
  }
  return out;
}

std::string label(const dyadkey& d) {
  const std::string p = pattern(d);
  return p.substr(0, d.word) + "-N" + std::to_string(d.spacer) + "-" + p.substr(d.word + d.spacer);
}

std::string orientation(const dyadkey& d) {
  const int bits = 2 * d.word;
  const std::uint32_t a = d.code >> bits, b = d.code & ((1u << bits) - 1);
  // Tested first, so a word that is its own reverse complement, as in ACGT-N2-ACGT, is named a
  // direct repeat although it is an inverted one too.
  if (a == b) return "direct repeat";
  if (b == mokaru::reversecode(a, d.word)) return "inverted repeat";
  return "pair";
}

bool parsekey(const std::string& text, dyadkey& d) {
  std::size_t first = text.find('N'), last = text.rfind('N');
  if (first == std::string::npos) {  // no spacer: two words side by side
    if (text.size() % 2 != 0) return false;
    first = text.size() / 2;
    // An empty run: "CGGCCG" gives first 3 and last 2, hence spacer 0, and no letter in the loop
    // below counts as spacer.
    last = first - 1;
  }
  const int k = static_cast<int>(first);
  const int spacer = static_cast<int>(last + 1 - first);
  // The length check forces the second word to be as long as the first: "CGGNNCC" has k = 3 and
  // spacer 2, needs 8 letters and has 7. The key d is written only on success.
  if (k < 1 || k > 5 || text.size() != static_cast<std::size_t>(2 * k + spacer)) return false;
  std::uint32_t code = 0;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (j >= first && j <= last) {
      if (text[j] != 'N') return false;
      continue;
    }
    const int b = mokaru::basecode(text[j]);
    if (b == mokaru::otherbase) return false;
    code = (code << 2) | static_cast<std::uint32_t>(b);
  }
  d = {k, spacer, code};
  return true;
}

wordmodel modelfromsixmers(const std::vector<double>& counts) {
  wordmodel m;
  for (int k = 1; k <= 5; ++k) {
    std::vector<double> w(std::size_t{1} << (2 * k), 0.0);
    double total = 0.0;
    for (std::uint32_t six = 0; six < 4096 && six < counts.size(); ++six)
      for (int at = 0; at + k <= 6; ++at) {
        // The shift drops the letters after the word and the mask those before it. For k = 3, at =
        // 0 shifts by 6 bits to the first three letters and at = 3 by none to the last three.
        w[(six >> (2 * (6 - k - at))) & ((1u << (2 * k)) - 1)] += counts[six];
        total += counts[six];
      }
    for (double& v : w) v = total > 0 ? v / total : 1.0 / static_cast<double>(w.size());
    m.words[k] = std::move(w);
  }
  return m;
}

wordmodel modelfromsequences(const std::vector<std::string_view>& texts, bool bothstrands) {
  wordmodel m;
  std::vector<std::int32_t> codes;
  for (int k = 1; k <= 5; ++k) {
    std::vector<double> w(std::size_t{1} << (2 * k), 0.0);
    double total = 0.0;
    for (std::string_view t : texts) {
      wordcodes(t, k, codes);
      for (std::int32_t c : codes) {
        if (c < 0) continue;
        w[static_cast<std::uint32_t>(c)] += 1.0;
        total += 1.0;
        if (bothstrands) {
          w[mokaru::reversecode(static_cast<std::uint32_t>(c), k)] += 1.0;
          total += 1.0;
        }
      }
    }
    // With nothing counted, the words of a length share the probability equally, 1/64 for k = 3,
    // which also avoids dividing by zero.
    for (double& v : w) v = total > 0 ? v / total : 1.0 / static_cast<double>(w.size());
    m.words[k] = std::move(w);
  }
  return m;
}

dyadsearchresult searchdyads(const std::vector<std::string_view>& texts, const wordmodel& model,
                             const dyadsettings& settings, int threads) {
  dyadsearchresult result;
  std::vector<task> tasks;
  for (int k = settings.maxword; k >= settings.minword; --k) {
    const double all = std::ldexp(1.0, 4 * k);
    const double palindromic = std::ldexp(1.0, 2 * k);
    // With both strands a site and its reverse count once, but the 4^k sites equal to their own
    // reverse have no partner: for k = 3, (4096 + 64) / 2 = 2080 per spacer. This matches the
    // dyads searchone skips.
    result.tested += (settings.bothstrands ? (all + palindromic) / 2 : all) * (settings.maxspacer + 1);
    for (int spacer = 0; spacer <= settings.maxspacer; ++spacer) tasks.push_back({k, spacer});
  }
  if (texts.empty() || result.tested <= 0) return result;
  const double logtested = std::log10(result.tested);
  const std::vector<double> lfact = mokaru::logfactorials(static_cast<int>(texts.size()));
  std::vector<std::vector<dyadscore>> found(tasks.size());
  mokaru::parallelfor(static_cast<int>(tasks.size()), threads, [&](int t) {
    // Each task writes its own slot, so no lock is needed, and the slots are joined in task order.
    found[t] = searchone(texts, model, settings, tasks[t].word, tasks[t].spacer, logtested, lfact);
  });
  for (auto& f : found) result.best.insert(result.best.end(), f.begin(), f.end());
  std::sort(result.best.begin(), result.best.end(), better);
  // Cutting here loses no winner: a dyad dropped inside a task already had `keep` better ones
  // there.
  if (static_cast<int>(result.best.size()) > settings.keep) result.best.resize(settings.keep);
  return result;
}

std::vector<dyadhit> finddyad(const std::vector<std::string_view>& texts, const dyadkey& d, int mismatches,
                              bool bothstrands) {
  std::vector<dyadhit> hits;
  const int k = d.word, bits = 2 * k, span = 2 * k + d.spacer;
  const dyadkey back = reversekey(d);
  auto distance = [](std::uint32_t x, std::uint32_t y) {
    int m = 0;
    // Counts the two-bit groups that differ, so a letter counts once whether one or both of its
    // bits changed.
    for (std::uint32_t z = x ^ y; z != 0; z >>= 2) m += (z & 3u) != 0;
    return m;
  };
  std::vector<std::int32_t> codes;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    const std::string_view t = texts[i];
    if (t.size() < static_cast<std::size_t>(span)) continue;
    wordcodes(t, k, codes);
    for (int p = 0; p + span <= static_cast<int>(t.size()); ++p) {
      const std::int32_t a = codes[p], b = codes[p + k + d.spacer];
      if (a < 0 || b < 0) continue;
      const std::uint32_t c = (static_cast<std::uint32_t>(a) << bits) | static_cast<std::uint32_t>(b);
      const int forward = distance(c, d.code);
      // With one strand searched, the value is set just over the limit so that the reverse branch
      // cannot be taken.
      const int reverse = bothstrands ? distance(c, back.code) : mismatches + 1;
      // The strand with fewer mismatches wins and a tie goes forward. With one mismatch allowed, 1
      // forward and 0 reverse is listed as a reverse hit with 0.
      if (forward <= mismatches && forward <= reverse)
        hits.push_back({i, p + 1, false, forward});
      else if (reverse <= mismatches)
        hits.push_back({i, p + 1, true, reverse});
    }
  }
  return hits;
}

}  // namespace dyads
