// locator: where one oligo occurs in a FASTA file, with its match percentages
// and frequency matrix.
#include <cstdio>

#include "guard.h"
#include "locatorcmd.h"
#include "status.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        locator::locatorsettings settings;
        const int status = locator::parseargs(argc, argv, settings, stderr);
        if (status != mokaru::proceed) return status;
        return locator::runlocator(settings, stderr);
      },
      stderr);
}
