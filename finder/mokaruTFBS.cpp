// mokaruTFBS: one motif search over a FASTA file.
#include <chrono>
#include <cstdio>

#include "commandline.h"
#include "fastainput.h"
#include "freqtables.h"
#include "guard.h"
#include "motifsearch.h"
#include "resultfiles.h"
#include "scoring.h"
#include "threads.h"

namespace {

// The whole seconds of wall-clock time since `start`: the elapsed time of a
// search on several threads, where processor time would add up every
// thread's.
long secondssince(std::chrono::steady_clock::time_point start) {
  // duration_cast cuts towards zero: 119.9 s gives 119.
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// Runs the stages in order, each needing what the earlier ones filled in; a status other than
// `proceed` ends the run there and is returned to main.
static int runfinder(int argc, char** argv) {
  using namespace finder;
  std::FILE* err = stderr;
  runsettings settings;
  int status = parsecommandline(argc, argv, settings, err);
  if (status != proceed) return status;
  std::unique_ptr<mokaru::inputfile> input;
  status = checksettings(settings, input, err);
  if (status != proceed) return status;
  freqtables tables;
  status = readfreqs(settings, tables, err);
  if (status != proceed) return status;
  seqstore store;
  status = readfasta(*input, settings.inputname, settings.verbose, store, err);
  // Let go before the status is looked at, so a failed read releases the input too.
  input.reset();
  if (status != proceed) return status;
  // Needs the number of sequences, so it can't be done with the other settings before the read.
  status = setminrep(settings, store.totseq, err);
  if (status != proceed) return status;
  reports out;
  status = openreports(settings, store.totseq, out, err);
  if (status != proceed) return status;
  // Must precede the search: grouping windows by class checks only these flags, not whether a
  // window holds other letters.
  maskseqs(store, settings.winlen);

  // The time covers building the indexes, the search and the ranking, not reading the input.
  const auto starttime = std::chrono::steady_clock::now();
  candidatelist list;
  searchstate state(settings, store, tables);
  searchmotifs(state, list, err, mokaru::threadcount());
  rankmotifs(settings, store.totseq, list, out, err);
  const long elapsed = secondssince(starttime);
  // 125 seconds are passed as 2 and 5.
  status = closereports(out, static_cast<int>(elapsed / 60), static_cast<int>(elapsed % 60), err);
  return status == proceed ? 0 : status;
}

int main(int argc, char** argv) {
  return mokaru::runguarded([&] { return runfinder(argc, argv); }, stderr);
}
