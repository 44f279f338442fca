// mokaru: runs a standard analysis, or builds a background, from any
// working directory with the installed programs.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "frontend.h"
#include "guard.h"

int main(int argc, char** argv) {
  return mokaru::runguarded(
      [&] {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        frontend::installation where;
        if (n <= 0 || !frontend::locate(std::string(self, n), where)) {
          std::fprintf(stderr,
                       "mokaru: cannot find the analysis programs (mokarulauncher.out and the "
                       "others) in ../libexec/mokaru or beside this command\n");
          return 1;
        }
        return frontend::run(argc, argv, where, stdout, stderr);
      },
      stderr);
}
