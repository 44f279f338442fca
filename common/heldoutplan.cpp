/*
 * Splits sequences into parts for a held-out test and carries that split between programs as
 * tab-separated text. designfor fixes the number of parts, partsof turns a count and a seed into a
 * part for each item, and controlparts applies the same dealing to the control. The plan stores
 * the seed, not each sequence's part, so changing how partsof draws or deals changes what an
 * existing plan means.
 */
#include "heldoutplan.h"

#include <sstream>

#include "dinucshuffle.h"

namespace mokaru {

heldoutdesign designfor(int sequences) {
  heldoutdesign d;
  // Too few sequences leave `made` false, with 0 parts and an empty `tested`.
  if (sequences < leastheldout) return d;
  d.made = true;
  d.crossvalidation = sequences < holdoutfrom;
  // Never more parts than sequences, so that none is empty: 3 sequences give 3 parts, 150 give 5,
  // and 200 give the 2 of a hold-out.
  d.parts = d.crossvalidation ? std::min(crossfolds, sequences) : 2;
  d.tested.assign(d.parts, d.crossvalidation ? 1 : 0);
  if (!d.crossvalidation) d.tested[0] = 1;  // searched on part 1, tested on part 0
  return d;
}

std::vector<int> partsof(int count, int parts, std::uint64_t seed) {
  std::vector<int> order(count > 0 ? count : 0);
  for (int k = 0; k < count; ++k) order[k] = k;
  randomsource random(seed);
  // The bound is k + 1, not k, so that an item can also stay where it is.
  for (int k = count - 1; k > 0; --k) std::swap(order[k], order[random.below(static_cast<std::uint64_t>(k) + 1)]);
  std::vector<int> part(order.size(), 0);
  // Dealing by shuffled position gives 7 items in 3 parts the sizes 3, 2 and 2. Without parts
  // everything falls in part 0, which avoids a division by zero.
  for (int k = 0; k < count; ++k) part[order[k]] = parts > 0 ? k % parts : 0;
  return part;
}

// Reads `tested` and `matrices` up to design.parts, so both must hold that many entries.
std::string plantext(const heldoutplan& plan) {
  std::ostringstream out;
  out << "mokaru held-out plan 1\n";
  out << "method\t" << (plan.design.crossvalidation ? "cross-validation" : "hold-out") << "\n";
  out << "parts\t" << plan.design.parts << "\nseed\t" << plan.seed << "\nsequences\t" << plan.sequences
      << "\ncontrols\t" << plan.controls << "\n";
  for (int p = 0; p < plan.design.parts; ++p)
    out << "part\t" << p << "\t" << (plan.design.tested[p] ? "tested" : "searched") << "\t"
        << (plan.matrices[p].empty() ? "-" : plan.matrices[p]) << "\n";
  return out.str();
}

bool readplan(const std::string& text, heldoutplan& plan, std::string& why) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "mokaru held-out plan 1") {
    why = "it is not a held-out plan";
    return false;
  }
  plan = heldoutplan{};
  std::string method;
  bool sized = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "method") {
      fields >> method;
    } else if (key == "parts") {
      // The parts line must come before the part lines, which are skipped until the vectors have
      // their size.
      sized = static_cast<bool>(fields >> plan.design.parts) && plan.design.parts >= 2 && plan.design.parts <= 100;
      if (sized) {
        plan.design.tested.assign(plan.design.parts, 0);
        plan.matrices.assign(plan.design.parts, "");
      }
    } else if (key == "seed") {
      fields >> plan.seed;
    } else if (key == "sequences") {
      fields >> plan.sequences;
    } else if (key == "controls") {
      fields >> plan.controls;
    } else if (key == "part" && sized) {
      int p = -1;
      std::string role;
      fields >> p >> role;
      std::string path;
      // Takes the rest of the line, so that a path may contain blanks; the tab that ended the role
      // is still in front of it.
      std::getline(fields, path);
      if (!path.empty() && path.front() == '\t') path.erase(0, 1);
      if (p < 0 || p >= plan.design.parts) {
        why = "a part out of range";
        return false;
      }
      plan.design.tested[p] = role == "tested";
      plan.matrices[p] = path == "-" ? "" : path;
    }
  }
  // A missing sequences line leaves 0 and is refused, while missing controls also read as 0, which
  // is valid.
  if (!sized || (method != "cross-validation" && method != "hold-out") || plan.sequences < 1 || plan.controls < 0) {
    why = "it lacks its method, parts or sizes";
    return false;
  }
  plan.design.made = true;
  plan.design.crossvalidation = method == "cross-validation";
  return true;
}

std::vector<int> controlparts(const heldoutplan& plan, int controlsequences, int shuffles) {
  if (plan.controls == 0 && shuffles > 0) {
    const std::vector<int> input = partsof(plan.sequences, plan.design.parts, plan.seed);
    std::vector<int> part(controlsequences > 0 ? controlsequences : 0, 0);
    // Relies on the shuffles of one input sequence lying together: with 3 shuffles, controls 0 to
    // 2 follow input 0 and 3 to 5 input 1.
    for (int j = 0; j < controlsequences; ++j) part[j] = input[j / shuffles];
    return part;
  }
  return partsof(controlsequences, plan.design.parts, plan.seed + 1);
}

}  // namespace mokaru
