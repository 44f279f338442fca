/*
 * Parses peak files into regions and derives the window and the name of each. A region passes
 * through readregions first, then windowof, and regionname labels the result; readpeaks also uses
 * that label to spot repeats. Reading stops at the first malformed line, with the regions before
 * it already in `out`, which is appended to and should be passed in empty.
 */
#include "regions.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "inputfile.h"
#include "textutil.h"

namespace peaks {

namespace {

// Digits only, so a sign or a blank is refused; at most 15 of them, which keeps stoll from
// overflowing and throwing.
bool wholenumber(const std::string& t, long long& v) {
  if (t.empty() || t.size() > 15 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoll(t);
  return true;
}

}  // namespace

bool readregions(const std::string& path, std::vector<region>& out, std::FILE* err) {
  mokaru::inputfile f(path);
  if (!f.ok()) {
    std::fprintf(err, "mokaru: cannot read the peaks %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string line;
  long long number = 0;
  while (mokaru::readrawline(f, line)) {
    // Counts skipped lines too, so the number in the message matches the file.
    ++number;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#' || line.rfind("track", 0) == 0 || line.rfind("browser", 0) == 0) continue;
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 3 && line.find('\t') == std::string::npos) {  // blank-separated BED
      cells.clear();
      std::istringstream words(line);
      for (std::string w; words >> w;) cells.push_back(w);
    }
    region r;
    long long summit = -1;
    // Ten columns mean narrowPeak, where -1 stands for no summit; otherwise the offset must lie
    // inside the region, 0 to 99 for one from 100 to 200.
    const bool ok = cells.size() >= 3 && !cells[0].empty() && wholenumber(cells[1], r.start) &&
                    wholenumber(cells[2], r.end) && r.end > r.start &&
                    (cells.size() < 6 || cells[5] == "+" || cells[5] == "-" || cells[5] == ".") &&
                    (cells.size() != 10 || cells[9] == "-1" || (wholenumber(cells[9], summit) && summit < r.end - r.start));
    if (!ok) {
      std::fprintf(err,
                   "mokaru: line %lld of %s is not a BED or narrowPeak region (chrom, start, end, and for BED6 a "
                   "strand +, - or .): \"%s\"\n",
                   number, path.c_str(), mokaru::printable(line.substr(0, 80)).c_str());
      return false;
    }
    r.chrom = cells[0];
    if (cells.size() >= 6) r.strand = cells[5][0];
    r.summit = cells.size() == 10 ? summit : -1;  // narrowPeak's tenth column; BED12's is a block count
    out.push_back(r);
  }
  // Checked before the empty test, so a file that breaks off early is reported as unreadable and
  // not as holding no region.
  if (f.failed()) {
    std::fprintf(err, "mokaru: cannot read the peaks %s: %s\n", path.c_str(), f.failure().c_str());
    return false;
  }
  if (out.empty()) {
    std::fprintf(err, "mokaru: %s holds no region\n", path.c_str());
    return false;
  }
  return true;
}

region windowof(const region& r, long long size) {
  if (size <= 0) return r;
  region w = r;
  // The summit, or the centre (rounded down), stands at offset size / 2.
  const long long centre = r.summit >= 0 ? r.start + r.summit : r.start + (r.end - r.start) / 2;
  // For a region 100 to 200 without a summit and size 50, the centre is 150 and the window 125 to
  // 175, its summit at 25. Near a chromosome's start this can go below zero; readpeaks then leaves
  // the window out.
  w.start = centre - size / 2;
  w.end = w.start + size;
  w.summit = centre - w.start;
  return w;
}

std::string regionname(const region& r) {
  return r.chrom + ":" + std::to_string(r.start) + "-" + std::to_string(r.end) + "(" +
         (r.strand == '-' ? "-" : "+") + ")";
}

}  // namespace peaks
