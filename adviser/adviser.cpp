// adviser: groups the motifs of an analysis and advises the interesting ones;
// then writes the advised motifs as files other tools read.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "advicedriver.h"
#include "guard.h"
#include "motifexport.h"
#include "summarypage.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        const motifexport::exportsettings settings =
            motifexport::settingsfromenvironment(n > 0 ? std::string(self, n) : std::string());
        return adviser::runadviser(
            argc, argv, stderr,
            [&](const std::string& input, const adviser::seqstore& store,
                const std::vector<const adviser::motifnode*>& advised) {
              motifexport::exportresult result;
              return motifexport::analyse(input, store, advised, settings, result, stderr) &&
                     motifexport::writeexports(result, stderr) && summary::writepage(result, stderr);
            });
      },
      stderr);
}
