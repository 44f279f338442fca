/*
 * Loads the sequences into a seqstore, then marks where no motif window may open. readfasta fills
 * names, letters and lengths and sizes the per-sequence arrays from them; maskseqs relies on those
 * lengths and arrays, so it must run after a successful read.
 */
#include "fastainput.h"

#include <algorithm>

#include "fastarecords.h"
#include "primitives.h"
#include "runsettings.h"
#include "status.h"

namespace finder {

int readfasta(mokaru::inputfile& input, const std::string& filename, int verbose, seqstore& store,
              std::FILE* err) {
  // One pass: the first maxsequences records are kept, the rest only
  // counted, so that the limit's message gives way to a damaged file's.
  mokaru::recordreader records(input);
  if (!records.startswithheader()) {
    // A read failure can look like a missing header, so it is ruled out before the format is
    // blamed.
    if (input.failed()) return mokaru::inputdamaged(filename, input, err);
    return mokaru::fail(err, "\nInput file not in FASTA format\nExiting program\n");
  }
  store.name.clear();
  store.sequence.clear();
  long long headers = 0;
  for (std::string header, text; records.next(header, text); ++headers)
    if (headers < maxsequences) {
      // Without the min, resize would pad shorter headers with null characters.
      header.resize(std::min(header.size(), namelength));
      store.name.push_back(std::move(header));
      store.sequence.push_back(std::move(text));
    }
  // The loop also ends when reading fails, so this is tested before the count is used.
  if (input.failed()) return mokaru::inputdamaged(filename, input, err);
  if (headers > maxsequences) {
    return mokaru::fail(err, "\nSorry! At most %d sequences can be input!\n", maxsequences);
  }
  store.totseq = static_cast<int>(headers);
  store.lens.assign(store.totseq, 0);
  store.totlen = 0;
  for (int i = 0; i < store.totseq; ++i) {
    store.lens[i] = static_cast<int>(store.sequence[i].size());
    store.totlen += store.lens[i];
    if (verbose)
      std::fprintf(err, "Sequence %s is %d letters long\n", store.name[i].c_str(), store.lens[i]);
  }
  store.usedpos.assign(store.totseq, std::vector<char>());
  for (int i = 0; i < store.totseq; ++i) store.usedpos[i].assign(store.lens[i], 0);
  store.besthere.assign(store.totseq, -1);
  store.inbestseq.assign(store.totseq, -1);
  return proceed;
}

void maskseqs(seqstore& store, int winlen) {
  for (int i = 0; i < store.totseq; ++i) {
    std::string& s = store.sequence[i];
    std::vector<char>& used = store.usedpos[i];
    const int len = store.lens[i];
    for (int j = 0; j < len; ++j) {
      if (s[j] >= 'a' && s[j] <= 'z') s[j] = static_cast<char>(s[j] - 'a' + 'A');
      if (!isvalid(s[j])) {
        // With winlen 8 and a bad letter at j = 10, starts 3 to 17 are barred, clamped to the
        // sequence: windows from 3 to 10 cover it, 11 to 17 follow it.
        const int from = std::max(0, j - winlen + 1);
        const int to = std::min(j + winlen, len);
        std::fill(used.begin() + from, used.begin() + to, 1);
      }
    }
  }
}

}  // namespace finder
