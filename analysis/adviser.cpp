// adviser: groups the motifs of an analysis and advises the interesting ones;
// then writes the advised motifs as files other tools read, and the results
// page. Its own folder, above the advice, the exports and the page it joins.
#include <cstdio>
#include <vector>

#include "advicedriver.h"
#include "guard.h"
#include "paths.h"
#include "motifexport.h"
#include "summarypage.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        const motifexport::exportsettings settings =
            motifexport::settingsfromenvironment(mokaru::selfpath());
        // The files the exports will read, checked before the advice is written.
        motifexport::checkedfiles checked;  // each read once
        if (!motifexport::checkfiles(settings, checked, stderr)) return 1;
        return adviser::runadviser(
            argc, argv, stderr,
            [&](const std::string& input, const oligoscan::seqstore& store,
                const adviser::advice& advised) {
              motifexport::exportresult result;
              if (!motifexport::analyse(input, store, advised, settings, result, stderr, &checked) ||
                  !motifexport::writeexports(result, stderr))
                return false;
              if (summary::writepage(result, stderr)) return true;
              motifexport::removeexports(input);  // exports without their page look like a whole run
              return false;
            },
            settings.options.dyads,  // a dyad search has results even when no oligo is advised
            settings.threads);
      },
      stderr);
}
