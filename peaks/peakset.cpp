/*
 * Turns peak regions into sequences and draws a background for them. The windows readpeaks accepts
 * feed gcmatchedcontrol, which first tallies how many windows of each GC bin and length it needs,
 * then tries random genome places and keeps those that fill an open quota. In both results
 * windows, names and texts share one index, which fastatext relies on. Peaks on the reverse strand
 * are binned by their reverse complement, which has the same GC share, so forward control windows
 * compare directly.
 */
#include "peakset.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "alphabet.h"

namespace peaks {

namespace {

std::string reversecomplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = mokaru::complementkeepingcase(c);
  return r;
}

// Counts every character other than A, C, G and T, not just N. An empty text gives 1.0, which both
// callers reject.
double nshare(const std::string& s) {
  long long n = 0;
  for (char c : s) n += mokaru::basecode(c) == mokaru::otherbase;
  return s.empty() ? 1.0 : static_cast<double>(n) / static_cast<double>(s.size());
}

}  // namespace

windowset readpeaks(const genome& g, const std::vector<region>& regions, long long size, leftout& out) {
  windowset w;
  std::set<std::string> seen;
  for (const region& r : regions) {
    const region x = windowof(r, size);
    const std::string name = regionname(x);
    const long long length = g.length(x.chrom);
    if (length < 0) {
      out.unknown.push_back(name);
      continue;
    }
    std::string text;
    if (x.start < 0 || x.end > length || !g.fetch(x.chrom, x.start, x.end, text)) {
      out.offend.push_back(name);
      continue;
    }
    if (nshare(text) > 0.5) {
      out.mostlyn.push_back(name);
      continue;
    }
    // Tested last, so a window refused above is listed again each time it recurs and is not
    // counted here. The name carries the strand: one stretch on + and on - makes two windows,
    // while + and . make one.
    if (!seen.insert(name).second) {
      ++out.duplicates;
      continue;
    }
    w.windows.push_back(x);
    w.names.push_back(name);
    w.texts.push_back(x.strand == '-' ? reversecomplement(text) : text);
  }
  return w;
}

double gcshare(const std::string& text) {
  long long gc = 0, acgt = 0;
  for (char c : text) {
    const int b = mokaru::basecode(c);
    if (b == mokaru::otherbase) continue;
    ++acgt;
    gc += b == 1 || b == 2;
  }
  return acgt > 0 ? static_cast<double>(gc) / static_cast<double>(acgt) : 0.0;
}

// A share of 0.43 gives bin 21 (21.5 cut down); a share of 1.0 would give 50 and is held in the
// last bin, 49.
int gcbin(double share) { return std::min(49, static_cast<int>(share * 50.0)); }

windowset gcmatchedcontrol(const genome& g, const windowset& peaks, int per, std::uint64_t seed, long long& unmatched) {
  // What is wanted: for each (GC bin, length), how many windows.
  std::map<std::pair<int, long long>, long long> wanted;
  long long total = 0;
  for (std::size_t k = 0; k < peaks.texts.size(); ++k) {
    wanted[{gcbin(gcshare(peaks.texts[k])), static_cast<long long>(peaks.texts[k].size())}] += per;
    total += per;
  }
  std::vector<long long> lengths;  // the lengths wanted, one entry a window, for the draws
  for (const auto& [key, count] : wanted)
    for (long long c = 0; c < count; ++c) lengths.push_back(key.second);
  // The peaks' windows by chromosome, sorted, for the overlap test.
  std::map<std::string, std::vector<std::pair<long long, long long>>> taken;
  for (const region& r : peaks.windows) taken[r.chrom].push_back({r.start, r.end});
  for (auto& [chrom, spans] : taken) std::sort(spans.begin(), spans.end());
  long long longest = 0;
  for (const region& r : peaks.windows) longest = std::max(longest, r.end - r.start);
  auto overlaps = [&](const std::string& chrom, long long start, long long end) {
    const auto it = taken.find(chrom);
    if (it == taken.end()) return false;
    const auto& spans = it->second;
    // The spans starting before `end`; those of them ending after `start` overlap.
    auto at = std::lower_bound(spans.begin(), spans.end(), std::make_pair(end, end));
    // Walks back from the last span starting before `end`. With `longest` 200 and `start` 1000, a
    // span starting at 800 ends by 1000 at the latest, and so do all before it, so the walk stops
    // there.
    for (auto s = at; s != spans.begin();) {
      --s;
      if (s->second > start) return true;
      if (s->first + longest <= start) break;  // those before end sooner still
    }
    return false;
  };
  std::vector<long long> cumulative;  // chromosome lengths summed, to draw a place uniformly
  long long genomelength = 0;
  for (long long l : g.lengths()) cumulative.push_back(genomelength += l);
  windowset w;
  std::set<std::pair<std::size_t, long long>> drawn;
  std::mt19937_64 random(seed);
  // Bounds the search when some bin cannot be filled: 10 wanted windows allow 3000 draws.
  const long long draws = 1000 + 200 * total;
  long long left = total;
  for (long long d = 0; d < draws && left > 0 && genomelength > 0 && !lengths.empty(); ++d) {
    // Each turn takes two numbers from the generator, the length first, before any test; changing
    // that order changes the set a seed gives. The loop's conditions keep both divisors above
    // zero.
    const long long length = lengths[random() % lengths.size()];
    const long long place = static_cast<long long>(random() % static_cast<std::uint64_t>(genomelength));
    // Finds the first running sum above `place`: with chromosomes of 100 and 50, place 99 is
    // position 99 of the first and place 100 is position 0 of the second.
    const std::size_t chrom = static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), place) -
                                                       cumulative.begin());
    const long long start = place - (chrom == 0 ? 0 : cumulative[chrom - 1]);
    const long long end = start + length;
    const std::string& name = g.names()[chrom];
    // These tests need no letters, so they come before the fetch. A window running off its
    // chromosome is dropped, not shifted. `drawn` ignores the length, so a start is used once even
    // for windows of different lengths.
    if (end > g.lengths()[chrom] || overlaps(name, start, end) || drawn.count({chrom, start}) > 0) continue;
    std::string text;
    if (!g.fetch(name, start, end, text) || nshare(text) > 0.1) continue;
    // A filled quota stays in the map at zero, hence the second test.
    auto want = wanted.find({gcbin(gcshare(text)), length});
    if (want == wanted.end() || want->second == 0) continue;
    --want->second;
    --left;
    // This length is drawn less often from now on.
    lengths.erase(std::find(lengths.begin(), lengths.end(), length));
    drawn.insert({chrom, start});
    region r;
    r.chrom = name;
    r.start = start;
    r.end = end;
    r.strand = '+';
    w.windows.push_back(r);
    w.names.push_back(regionname(r));
    w.texts.push_back(std::move(text));
  }
  unmatched = left;
  return w;
}

std::string fastatext(const windowset& w) {
  std::string out;
  for (std::size_t k = 0; k < w.texts.size(); ++k) {
    out += ">" + w.names[k] + "\n";
    for (std::size_t at = 0; at < w.texts[k].size(); at += 60) out += w.texts[k].substr(at, 60) + "\n";
  }
  return out;
}

}  // namespace peaks
