// The kernel sets of every loop that has them, and which of them this
// processor runs, for the sanitizer and fuzzing runs that run each:
//   kernelsets           a line a loop: "<loop>: <set> ..., not <set>" for
//                        the names another loop has and this processor lacks
//   kernelsets --sets    every set some loop runs here, a line each
//   kernelsets --others  those of them that some loop does not run by default
//   kernelsets --widest  the set every loop runs by default here, if one
#include <cstdio>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "emkernels.h"
#include "kernels.h"
#include "scankernels.h"

namespace {

template <class Set>
std::vector<std::string> names(const std::vector<const Set*>& sets) {
  std::vector<std::string> out;
  for (const Set* s : sets) out.push_back(s->name);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> loops = {
      {"finder", names(finder::kernels::available())},
      {"families", names(motifexport::emkernels::available())},
      {"scanner", names(scanner::scankernels::available())},
  };
  std::set<std::string> every, defaults;
  for (const auto& [loop, sets] : loops) {
    every.insert(sets.begin(), sets.end());
    defaults.insert(sets.back());
  }
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "--sets" || what == "--others") {
    for (const std::string& s : every)
      if (what == "--sets" || defaults.size() > 1 || defaults.count(s) == 0) std::printf("%s\n", s.c_str());
    return 0;
  }
  if (what == "--widest") {
    if (defaults.size() == 1) std::printf("%s\n", defaults.begin()->c_str());
    return 0;
  }
  for (const auto& [loop, sets] : loops) {
    std::string line = loop + std::string(":");
    for (const std::string& s : sets) line += " " + s;
    for (const char* s : {"plain", "avx2", "avx512"})
      if (std::find(sets.begin(), sets.end(), s) == sets.end()) line += std::string(", not ") + s;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
