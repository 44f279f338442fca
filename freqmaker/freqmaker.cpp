// freqmaker: builds the background frequency files of a species from its
// upstream sequences.
#include <cstdio>

#include "freqcounting.h"
#include "guard.h"
#include "status.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        freqmaker::options o;
        const int status = freqmaker::parseoptions(argc, argv, o, stderr);
        if (status != mokaru::proceed) return status;
        return freqmaker::makefiles(o, stderr);
      },
      stderr);
}
