// The FASTA readers: the motif finder's and the adviser's must read any
// bytes alike, and agree with each other.
#include <cstdint>

#include "fastainput.h"
#include "runsettings.h"
#include "fuzzinput.h"
#include "seqreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::memoryfile file(data, size);
  finder::seqstore fstore;
  int fstatus;
  {
    mokaru::inputfile first(file.path());
    fuzzing::require(first.ok(), "the memory file opens");
    fstatus = finder::readfasta(first, file.path(), 0, fstore, fuzzing::messages());
  }
  oligoscan::seqstore astore;
  const int astatus = oligoscan::readseqs(file.path(), astore, fuzzing::messages());

  // Both read the same records, or both refuse the file.
  if (fstatus == finder::proceed) {
    fuzzing::require(astatus == mokaru::proceed, "the adviser reads what the finder reads");
    fuzzing::require(fstore.totseq == astore.totseq, "same number of records");
    long long total = 0;
    for (int i = 0; i < fstore.totseq; ++i) {
      fuzzing::require(fstore.lens[i] == astore.lens[i], "same lengths");
      fuzzing::require(fstore.sequence[i].size() == static_cast<std::size_t>(fstore.lens[i]),
                       "length is the text's");
      fuzzing::require(fstore.name[i].size() <= finder::namelength && fstore.name[i][0] == '>',
                       "a name is a header's start");
      total += fstore.lens[i];
    }
    fuzzing::require(total == fstore.totlen, "the total is the sum of the lengths");
    for (int W : {6, 12}) finder::maskseqs(fstore, W);
  } else if (fstore.totseq == 0) {
    // Refused before loading (not FASTA): the adviser refuses it too.
    fuzzing::require(astatus != mokaru::proceed || astore.totseq > finder::maxsequences,
                     "both refuse a file that is not FASTA");
  }
  return 0;
}
