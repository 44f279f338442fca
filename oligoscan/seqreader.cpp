#include "seqreader.h"

#include "alphabet.h"
#include "fastarecords.h"
#include "oligoletters.h"
#include "status.h"

namespace oligoscan {

namespace {

int openfailure(const std::string& filename, std::FILE* err) {
  return mokaru::fail(err, "\nError in opening file %s\n", filename.c_str());
}

}  // namespace

int measureseqs(const std::string& filename, seqstore& store, std::FILE* err) {
  mokaru::inputfile f(filename);
  if (!f.ok()) return openfailure(filename, err);
  std::string line;
  if (!mokaru::readline(f, line) || line[0] != '>') {
    if (f.failed()) return mokaru::inputdamaged(filename, f, err);
    return mokaru::fail(err, "\nInput file not in FASTA format\nExiting program\n");
  }
  store.totseq = 0;
  store.lens.clear();
  long long length = 0;  // of the current sequence, counted past the limit
  do {
    if (line[0] == '>') {
      ++store.totseq;
      store.lens.push_back(0);
      length = 0;
    } else {
      length += static_cast<long long>(line.size());
      if (length > maxsequencelength) {
        return mokaru::fail(err,
                            "\nSequence %d of %s holds more than %lld characters, the most one sequence "
                            "may hold\n",
                            store.totseq, filename.c_str(), maxsequencelength);
      }
      store.lens.back() = static_cast<int>(length);
    }
  } while (mokaru::readline(f, line));
  if (f.failed()) return mokaru::inputdamaged(filename, f, err);
  return proceed;
}

int loadseqs(const std::string& filename, seqstore& store, std::FILE* err) {
  mokaru::inputfile f(filename);
  if (!f.ok()) return openfailure(filename, err);
  const long long found =
      mokaru::readrecords(f, store.totseq, store.header, store.sequence);
  if (f.failed()) return mokaru::inputdamaged(filename, f, err);
  bool same = found == store.totseq;
  for (int i = 0; same && i < store.totseq; ++i)
    same = store.sequence[i].size() == static_cast<std::size_t>(store.lens[i]);
  if (!same) return mokaru::inputchanged(filename, err);
  store.name.resize(store.header.size());
  for (std::size_t i = 0; i < store.header.size(); ++i) store.name[i] = store.header[i].substr(0, namelength);
  for (int i = 0; i < store.totseq; ++i) {
    std::string& s = store.sequence[i];
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const int L = static_cast<int>(s.size());
    store.lens[i] = L;
    if (store.reversed) {
      s.resize(2 * static_cast<std::size_t>(L));
      for (int j = 0; j < L; ++j) s[2 * L - 1 - j] = mokaru::complementupper(s[j]);
    }
  }
  return proceed;
}

}  // namespace oligoscan
