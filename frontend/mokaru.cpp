// mokaru: runs a standard analysis, or builds a background, from any
// working directory with the installed programs.
#include <cstdio>

#include "frontend.h"
#include "guard.h"
#include "paths.h"
#include "status.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        const std::string self = mokaru::selfpath();
        frontend::installation where;
        if (self.empty() || !frontend::locate(self, where)) {
          return mokaru::fail(stderr,
                              "mokaru: cannot find the analysis programs (mokarulauncher.out and the "
                              "others) in ../libexec/mokaru or beside this command\n");
        }
        return frontend::run(argc, argv, where, stdout, stderr);
      },
      stderr);
}
