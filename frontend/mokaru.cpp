// mokaru: runs a standard analysis, or builds a background, from any
// working directory with the installed programs.
#include <cstdio>

#include "frontend.h"
#include "guard.h"
#include "paths.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        const std::string self = mokaru::selfpath();
        frontend::installation where;
        if (self.empty() || !frontend::locate(self, where)) {
          std::fprintf(stderr,
                       "mokaru: cannot find the analysis programs (mokarulauncher.out and the "
                       "others) in ../libexec/mokaru or beside this command\n");
          return 1;
        }
        return frontend::run(argc, argv, where, stdout, stderr);
      },
      stderr);
}
