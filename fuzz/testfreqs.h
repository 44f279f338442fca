// A directory with a valid 6-mer file, for harnesses that fuzz the 8-mer file.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzzing {

inline std::string freqdir() {
  char pattern[] = "/tmp/mokarufuzz.XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string dir = std::string(pattern) + "/";
  std::ofstream six(dir + "FZ.6.freq");
  for (int code = 0; code < 4096; ++code) {
    std::string oligo(6, 'A');
    for (int k = 0; k < 6; ++k) oligo[5 - k] = "ACGT"[(code >> (2 * k)) & 3];
    six << oligo << " " << (code % 7 + 1) << "\n";
  }
  return dir;
}

}  // namespace fuzzing
