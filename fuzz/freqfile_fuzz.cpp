// The frequency-file reader: any 8-mer file either loads into a table of
// positive frequencies summing to about 1, or is refused.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "freqtables.h"
#include "fuzzinput.h"
#include "testfreqs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once per process: the 6-mer file is reused, and each input replaces only the 8-mer file.
  static const std::string dir = fuzzing::freqdir();
  {
    // The inner block closes this stream, so the bytes are in the file before readfreqs opens it.
    std::ofstream eight(dir + "FZ.8.freq", std::ios::binary | std::ios::trunc);
    eight.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  finder::runsettings s;
  s.organism = "FZ";
  // The parity of the size picks the length: 7 bytes give 10, 8 bytes give 8.
  s.winlen = size % 2 ? 10 : 8;
  finder::freqtables t;
  if (finder::readfreqs(s, t, fuzzing::messages(), dir) != finder::proceed) return 0;
  double sum = 0.0;
  for (double p : t.eightmers) {
    // A NaN fails the comparison, an infinity the second test.
    fuzzing::require(p > 0.0 && std::isfinite(p), "every loaded frequency is positive");
    sum += p;
  }
  fuzzing::require(std::fabs(sum - 1.0) < 1e-9, "the frequencies sum to 1");
  for (double p : t.tenmers) fuzzing::require(p > 0.0 && std::isfinite(p), "10-mers are positive");
  return 0;
}
