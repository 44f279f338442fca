// Running one of the suite's programs as a child and waiting for it: the one
// way the launcher and the mokaru command start their programs.
//
// The child ends (SIGTERM) when its parent ends, however the parent ends,
// and SIGINT, SIGTERM or SIGHUP received while it runs are passed on to it,
// so that an analysis stops as a whole.
#pragma once
#include <string>
#include <vector>

namespace mokaru {

struct childresult {
  int starterror = 0;  // errno when the program could not be started, else 0
  int status = -1;     // its exit status when it exited
  int signal = 0;      // the signal that ended it, else 0
};

// Runs `path` (searched on PATH when it holds no "/", as execvp does) with
// the argument vector `args` (args[0] included) and waits for it. The
// descriptor `keep`, when not -1, stays open in the child (a lock it holds
// while it lives).
childresult runchild(const std::string& path, const std::vector<std::string>& args, int keep = -1);

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored) are noted and
// passed on to the running child instead of ending this process.
void passonsignals();

// The first of those signals received since passonsignals, 0 while none.
int stoppingsignal();

// Ends this process as the signal `sig` would.
[[noreturn]] void endbysignal(int sig);

}  // namespace mokaru
