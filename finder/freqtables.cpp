#include "freqtables.h"

#include "backgrounds.h"
#include "freqfile.h"
#include "largetables.h"
#include "status.h"

namespace finder {

namespace {

// Reads the records of one frequency file into `table` as counts divided by
// their total. Returns proceed, or 1 after a message naming the file when it
// is missing (`missing`, a wrong code) or cannot serve as a background model.
// Every entry must have its count, and none may be 0: a zero makes the
// expected frequency of some oligo 0 and its score infinite or undefined.
int loadcounts(const std::string& path, std::vector<double>& table, const char* missing, std::FILE* err) {
  long long total = 0;
  const mokaru::freqread r = mokaru::readfreqfile(path, table.size(), table, total);
  if (r.absent) {
    return mokaru::fail(err, missing, path.c_str());
  }
  if (!r.why.empty()) {
    return mokaru::fail(err, "\nFrequency file %s is not usable: %s\n", path.c_str(), r.why.c_str());
  }
  const double divisor = static_cast<double>(total);
  for (double& entry : table) entry /= divisor;
  return proceed;
}

}  // namespace

int readfreqs(runsettings& s, freqtables& t, std::FILE* err) {
  return readfreqs(s, t, err, "");
}

int readfreqs(runsettings& s, freqtables& t, std::FILE* err, const std::string& dirgiven) {
  if (s.verbose) std::fputs("\nComputing frequencies...\n", err);
  if (s.organism.empty()) {
    return mokaru::fail(err, "\nUndefined organism (must add -O)\n");
  }
  for (char& c : s.organism)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // A species code is a name: one holding "/" would reach outside the directory.
  const bool plainname = s.organism.find('/') == std::string::npos;
  const std::string dir = !dirgiven.empty() ? dirgiven
                          : plainname       ? mokaru::backgrounddir(s.organism)
                                            : "./FreqFiles/";

  const char* wrongcode =
      "\nCannot find frequency file %s\nWrong organism code, or the FreqFiles directory is not "
      "correctly positioned\n";
  const std::string eightname = dir + s.organism + ".8.freq";
  if (!plainname) {
    return mokaru::fail(err, wrongcode, eightname.c_str());
  }
  t.eightmers.assign(eightmercount, 0.0);
  int status = loadcounts(eightname, t.eightmers, wrongcode, err);
  if (status != proceed) return status;

  const std::string sixname = dir + s.organism + ".6.freq";
  t.sixmers.assign(sixmercount, 0.0);
  status = loadcounts(sixname, t.sixmers, "\nCannot find frequency file %s\n", err);
  if (status != proceed) return status;

  if (s.winlen > 9) filltenmers(t);
  return proceed;
}

void filltenmers(freqtables& t) {
  const std::vector<double>& e8 = t.eightmers;
  constexpr int sevenmers = 1 << 14;
  // S1 sums the four 8-mers that share their last seven letters, S2 the four
  // that share their first seven, each in the order A, C, G, T.
  std::vector<double> s1(sevenmers), s2(sevenmers);
  for (int s = 0; s < sevenmers; ++s) {
    s1[s] = e8[s] + e8[sevenmers + s] + e8[2 * sevenmers + s] + e8[3 * sevenmers + s];
    s2[s] = e8[4 * s] + e8[4 * s + 1] + e8[4 * s + 2] + e8[4 * s + 3];
  }
  mokaru::assignlarge(t.tenmers, tenmercount, 0.0);
  for (int x0 = 0; x0 < 4; ++x0) {
    for (int m = 0; m < eightmercount; ++m) {
      const int s = m >> 2;               // x1 ... x7
      const int u = m & (sevenmers - 1);  // x2 ... x8
      const double left = e8[x0 * sevenmers + s] / s1[s];
      const double middle = e8[m];
      for (int x9 = 0; x9 < 4; ++x9) {
        const double right = e8[4 * u + x9] / s2[u];
        t.tenmers[(x0 << 18) | (m << 2) | x9] = right * (left * middle);
      }
    }
  }
  const std::vector<double>& e10 = t.tenmers;
  mokaru::assignlarge(t.leftratio, tenmercount, 0.0);
  mokaru::assignlarge(t.rightratio, tenmercount, 0.0);
  for (unsigned c = 0; c < static_cast<unsigned>(tenmercount); ++c) {
    const unsigned first = c >> 18, tail = c & 0x3FFFFu;
    const unsigned last = c & 3u, head = c & ~3u;
    double s1 = e10[c], s2 = e10[c];
    for (unsigned a = 0; a < 4; ++a)
      if (a != first) s1 += e10[(a << 18) | tail];
    for (unsigned b = 0; b < 4; ++b)
      if (b != last) s2 += e10[head | b];
    t.leftratio[c] = e10[c] / s1;
    t.rightratio[c] = e10[c] / s2;
  }
}

}  // namespace finder
