/*
 * Reads a FASTA file in two passes over one seqstore: measureseqs counts the records and sums
 * their line lengths, then loadseqs reads names and letters. loadseqs takes the number of records
 * from store.totseq, so measureseqs must have run first. Both return proceed on success, and 1
 * after a message on err.
 */
#include "seqreader.h"

#include "fastarecords.h"
#include "linereader.h"
#include "oligocompare.h"

namespace adviser {

namespace {

int openfailure(const std::string& filename, std::FILE* err) {
  std::fprintf(err, "\nError in opening file %s\n", filename.c_str());
  return 1;
}

}  // namespace

int measureseqs(const std::string& filename, seqstore& store, std::FILE* err) {
  std::FILE* f = std::fopen(filename.c_str(), "r");
  if (f == nullptr) return openfailure(filename, err);
  std::string line;
  // Starting on a header also ensures that lens has an entry before lens.back() is used.
  if (!mokaru::readline(f, line) || line[0] != '>') {
    std::fclose(f);
    std::fputs("\nInput file not in FASTA format\nExiting program\n", err);
    return 1;
  }
  store.totseq = 0;
  store.lens.clear();
  do {
    if (line[0] == '>') {
      ++store.totseq;
      store.lens.push_back(0);
    } else {
      store.lens.back() += static_cast<int>(line.size());
    }
  } while (mokaru::readline(f, line));
  std::fclose(f);
  return proceed;
}

int loadseqs(const std::string& filename, seqstore& store, std::FILE* err) {
  std::FILE* f = std::fopen(filename.c_str(), "r");
  if (f == nullptr) return openfailure(filename, err);
  mokaru::readrecords(f, store.totseq, namelength, store.name, store.sequence);
  std::fclose(f);
  store.lens.assign(store.totseq, 0);
  for (int i = 0; i < store.totseq; ++i) {
    std::string& s = store.sequence[i];
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const int L = static_cast<int>(s.size());
    store.lens[i] = L;
    // With L = 4, s[0] fills s[7] and s[3] fills s[4]: the reverse strand follows the forward one,
    // while lens keeps 4.
    if (store.reversed) {
      s.resize(2 * static_cast<std::size_t>(L));
      for (int j = 0; j < L; ++j) s[2 * L - 1 - j] = revcomp(s[j]);
    }
  }
  return proceed;
}

}  // namespace adviser
