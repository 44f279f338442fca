/*
 * Reads a FASTA input once into a per-record summary, then derives warnings and subsets from it.
 * The reader appends to the summary it is given and counts letters as it goes; the warnings rely
 * on those counts and on record order. The two subset functions see only a total and return
 * zero-based indices in ascending order, whereas the warnings number records from 1.
 */
#include "inputcheck.h"

#include <algorithm>
#include <map>

#include "dinucshuffle.h"
#include "fastarecords.h"
#include "inputfile.h"

namespace frontend {

bool readinput(const std::string& path, inputsummary& in, bool keeptext) {
  mokaru::inputfile f(path);
  if (!f.ok()) return false;
  std::string line;
  while (mokaru::readrawline(f, line)) {
    std::string body = line;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    const std::size_t first = body.find_first_not_of(" \t\v\f");
    if (first != std::string::npos && body[first] == '>') {
      in.records.push_back({mokaru::headerword(body, first), "", 0});
    } else if (in.records.empty()) {
      // Blank lines before the first header are skipped, which also keeps records.back() below
      // from running on an empty vector.
      if (first != std::string::npos) return false;  // data before the first header
      continue;
    } else {
      for (char c : body) {
        if (c == ' ' || c == '\t') continue;
        ++in.records.back().letters;
        // Clearing bit 0x20 folds lower case to upper: 'a' (0x61) becomes 'A' (0x41).
        const char u = static_cast<char>(c & ~0x20);
        if (u == 'A' || u == 'C' || u == 'G' || u == 'T')
          ++in.acgt;
        else
          ++in.others;
      }
    }
    // Appends the unstripped line, so a trailing carriage return stays in the kept text though it
    // is not counted.
    if (keeptext) in.records.back().text += line + "\n";
  }
  return !f.failed() && !in.records.empty();
}

void warnrecords(const inputsummary& in, std::FILE* err) {
  auto shown = [&](std::size_t count, const char* what) {
    if (count > 10) std::fprintf(err, "mokaru: warning: and %zu more %s\n", count - 10, what);
  };
  std::size_t empty = 0;
  for (std::size_t k = 0; k < in.records.size(); ++k) {
    if (in.records[k].letters > 0) continue;
    // Counting goes on past ten, so 12 empty records give ten lines and "and 2 more".
    if (++empty <= 10)
      std::fprintf(err, "mokaru: warning: record %zu (\"%s\") holds no sequence\n", k + 1,
                   in.records[k].name.c_str());
  }
  shown(empty, "records without sequence");
  std::map<std::string, std::vector<std::size_t>> byname;
  for (std::size_t k = 0; k < in.records.size(); ++k) byname[in.records[k].name].push_back(k + 1);
  std::vector<std::pair<std::size_t, std::string>> repeated;
  for (const auto& [name, places] : byname)
    if (places.size() > 1) repeated.push_back({places.front(), name});
  // The map yields names alphabetically; sorting the pairs orders them by first record instead.
  std::sort(repeated.begin(), repeated.end());
  for (std::size_t k = 0; k < repeated.size() && k < 10; ++k) {
    const std::vector<std::size_t>& places = byname[repeated[k].second];
    std::string list;
    // Places 2, 5, 9 become "2, 5 and 9".
    for (std::size_t p = 0; p < places.size(); ++p)
      list += (p == 0 ? "" : p + 1 == places.size() ? " and " : ", ") + std::to_string(places[p]);
    std::fprintf(err,
                 "mokaru: warning: the name \"%s\" stands on records %s: their sites carry the same "
                 "name in the BED and GFF files\n",
                 repeated[k].second.c_str(), list.c_str());
  }
  shown(repeated.size(), "names on several records");
}

std::vector<std::size_t> firstrecords(std::size_t total, std::size_t n) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < std::min(total, n); ++k) out.push_back(k);
  return out;
}

std::vector<std::size_t> samplerecords(std::size_t total, std::size_t n, std::uint64_t seed) {
  // The first n places of a Fisher-Yates shuffle, then in file order.
  std::vector<std::size_t> order(total);
  for (std::size_t k = 0; k < total; ++k) order[k] = k;
  mokaru::randomsource random(seed);
  const std::size_t take = std::min(total, n);
  // Step k swaps only with positions from k on, so settled picks stay put and no index repeats.
  for (std::size_t k = 0; k < take; ++k) std::swap(order[k], order[k + random.below(total - k)]);
  order.resize(take);
  std::sort(order.begin(), order.end());
  return order;
}

}  // namespace frontend
