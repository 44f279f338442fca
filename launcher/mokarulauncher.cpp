// mokarulauncher: runs a standard analysis, the motif finder once per run of
// the plan and then the adviser.
#include <cstdio>

#include "guard.h"
#include "launcher.h"
#include "status.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        launcher::launchsettings settings;
        const int status = launcher::parselauncher(argc, argv, settings, stderr);
        if (status != mokaru::proceed) return status;
        return launcher::runanalysis(settings, stderr);
      },
      stderr);
}
