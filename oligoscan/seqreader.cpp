/*
 * Loads a FASTA file into the caller's store in one read, joining the lines of each sequence, then
 * goes over the texts in memory to lower-case them, note their forward lengths and, if asked,
 * append the reverse complements. The caller sets `reversed` beforehand, because the appending
 * happens here. A failure after the first header leaves the store partly filled.
 */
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

int readseqs(const std::string& filename, seqstore& store, std::FILE* err) {
  mokaru::inputfile f(filename);
  if (!f.ok()) return openfailure(filename, err);
  std::string line;
  if (!mokaru::readline(f, line) || line[0] != '>') {
    if (f.failed()) return mokaru::inputdamaged(filename, f, err);
    return mokaru::fail(err, "\nInput file not in FASTA format\nExiting program\n");
  }
  store.totseq = 0;
  store.header.clear();
  store.sequence.clear();
  do {
    if (line[0] == '>') {
      ++store.totseq;
      store.header.push_back(line);
      store.sequence.emplace_back();
      continue;
    }
    // Refused as soon as it passes the limit: a sequence within it is held
    // whole anyway, with its reverse complement.
    std::string& text = store.sequence.back();
    // Tested before the line is added, so a text never grows past the limit and the cast to int
    // further down keeps its value.
    if (static_cast<long long>(text.size() + line.size()) > maxsequencelength) {
      return mokaru::fail(err,
                          "\nSequence %d of %s holds more than %lld characters, the most one sequence "
                          "may hold\n",
                          store.totseq, filename.c_str(), maxsequencelength);
    }
    text += line;
  } while (mokaru::readline(f, line));
  if (f.failed()) return mokaru::inputdamaged(filename, f, err);
  store.name.resize(store.header.size());
  for (std::size_t i = 0; i < store.header.size(); ++i) store.name[i] = store.header[i].substr(0, namelength);
  store.lens.assign(store.totseq, 0);
  for (int i = 0; i < store.totseq; ++i) {
    std::string& s = store.sequence[i];
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const int L = static_cast<int>(s.size());
    store.lens[i] = L;
    if (store.reversed) {
      s.resize(2 * static_cast<std::size_t>(L));
      // Filled from the far end: with L = 4, s[0] lands in s[7] and s[3] in s[4]. At the largest
      // L, 2 * L is 2^31 - 2, which an int still holds.
      for (int j = 0; j < L; ++j) s[2 * L - 1 - j] = mokaru::complementupper(s[j]);
    }
  }
  return proceed;
}

}  // namespace oligoscan
