// mokaruTFBS: one motif search over a FASTA file.
#include <cstdio>
#include <ctime>

#include "commandline.h"
#include "fastainput.h"
#include "freqtables.h"
#include "guard.h"
#include "motifsearch.h"
#include "resultfiles.h"
#include "scoring.h"
#include "threads.h"

namespace {

// Processor time used by the process, in whole seconds.
long processorseconds() { return static_cast<long>(std::clock() / CLOCKS_PER_SEC); }

}  // namespace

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
  input.reset();
  if (status != proceed) return status;
  status = setminrep(settings, store.totseq, err);
  if (status != proceed) return status;
  reports out;
  status = openreports(settings, store.totseq, out, err);
  if (status != proceed) return status;
  maskseqs(store, settings.winlen);

  const long starttime = processorseconds();
  candidatelist list;
  searchstate state(settings, store, tables);
  searchmotifs(state, list, err, mokaru::threadcount());
  rankmotifs(settings, store.totseq, list, out, err);
  const long endtime = processorseconds();
  const long elapsed = endtime - starttime;
  status = closereports(out, static_cast<int>(elapsed / 60), static_cast<int>(elapsed % 60), err);
  return status == proceed ? 0 : status;
}

int main(int argc, char** argv) {
  return mokaru::runguarded([&] { return runfinder(argc, argv); }, stderr);
}
