// The scanner's kernels on short records and matrices whose head block
// stands at any offset: every kernel set the processor has gives the hits a
// column-by-column score of every window gives, and reads nothing past its
// tables (under the sanitizers).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alphabet.h"
#include "fuzzinput.h"
#include "motifscan.h"
#include "scankernels.h"

// A window's letters: A, C, G, T 0 to 3 (either case), another letter otherbase.
int code(char c) { return mokaru::basecode(c); }


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > 4096) return 0;
  std::size_t at = 0;
  auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
  // The matrix: flat columns but five telling ones at the head's offset.
  const int width = 1 + static_cast<int>(next() % 24);
  const int offset = width >= 5 ? static_cast<int>(next() % static_cast<unsigned>(width - 4)) : 0;
  const double thresholds[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5};
  scanner::scansettings settings;
  settings.pthreshold = thresholds[next() % 5];
  settings.bothstrands = (next() & 1) != 0;
  std::vector<std::array<double, 4>> rows;
  for (int j = 0; j < width; ++j) {
    std::array<double, 4> row{5, 5, 5, 5};
    const unsigned b = next();
    row[b % 4] += (j >= offset && j < offset + 5) ? 100 + (b >> 2) : (b >> 4);
    rows.push_back(row);
  }
  const std::array<double, 4> background{0.3, 0.2, 0.2, 0.3};
  const std::vector<scanner::scanmatrix> matrices{scanner::makematrix("m", "m", rows, background, settings)};
  // Short records of the rest, the last often shorter than the offset.
  std::vector<std::string> texts;
  const int records = 1 + static_cast<int>(next() % 6);
  for (int r = 0; r < records; ++r) {
    const unsigned length = next() % 48;
    std::string t;
    for (unsigned k = 0; k < length; ++k) t += "ACGTacgtNACGTACGT"[next() % 17];
    texts.push_back(t);
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  // The reference: every window, column by column.
  std::vector<scanner::scanhit> reference;
  const scanner::scanmatrix back = scanner::reversematrix(matrices[0]);
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (long long p = 0; p + width <= static_cast<long long>(texts[i].size()); ++p) {
      bool window = true;
      for (int j = 0; j < width; ++j) window = window && code(texts[i][p + j]) != mokaru::otherbase;
      if (!window) continue;
      for (const scanner::scanmatrix* m : {&matrices[0], &back}) {
        if (m == &back && !settings.bothstrands) continue;
        int score = 0;
        for (int j = 0; j < width; ++j) score += m->steps[j][code(texts[i][p + j])];
        if (matrices[0].pvalues[score] <= settings.pthreshold)
          reference.push_back({0, static_cast<int>(i), p, m == &back, score, 0.0, matrices[0].pvalues[score], 1.0});
      }
    }
  for (const scanner::scankernels::kernelset* set : scanner::scankernels::available()) {
    scanner::scankernels::use(*set);
    const scanner::scanresult r = scanner::scansequences(matrices, views, settings, 1 + static_cast<int>(size % 2));
    fuzzing::require(r.hits.size() == reference.size(), "as many hits as the reference");
    for (std::size_t k = 0; k < reference.size(); ++k)
      fuzzing::require(r.hits[k].sequence == reference[k].sequence && r.hits[k].start == reference[k].start &&
                           r.hits[k].reverse == reference[k].reverse && r.hits[k].steps == reference[k].steps,
                       "the reference's hits");
  }
  scanner::scankernels::use(*scanner::scankernels::available().back());
  return 0;
}
