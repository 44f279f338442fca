/*
 * Starts a program by fork and exec, waits for it and tells a failed start from an exit or a death
 * by signal. The handler that passonsignals installs shares two variables with runchild: the pid
 * to forward to and the first signal received. There is one pid slot, so one child runs at a time.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace mokaru {

namespace {

volatile sig_atomic_t runningchild = 0;
volatile sig_atomic_t stopsignal = 0;

void passon(int sig) {
  if (stopsignal == 0) stopsignal = sig;
  if (runningchild > 0) kill(static_cast<pid_t>(runningchild), sig);
}

}  // namespace

void passonsignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    // The flags stay zero, without SA_RESTART, so a signal can interrupt read and waitpid;
    // runchild's loops retry them on EINTR.
    struct sigaction act {};
    act.sa_handler = passon;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

int stoppingsignal() { return stopsignal; }

void endbysignal(int sig) {
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  raise(sig);
  // Reached only if raise did not end the process, for example with the signal blocked; SIGTERM
  // then gives 143.
  _exit(128 + sig);
}

childresult runchild(const std::string& path, const std::vector<std::string>& args, int keep) {
  childresult result;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child reports a failed exec through this pipe, which a successful
  // exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.starterror = errno;
    return result;
  }
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    result.starterror = errno;
    close(report[0]);
    close(report[1]);
    return result;
  }
  if (pid == 0) {
    close(report[0]);
    // The handler is dropped in the child, but a signal that was ignored stays ignored across the
    // exec.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
      if (std::signal(sig, SIG_DFL) == SIG_IGN) std::signal(sig, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);  // the parent ended before the line above
    if (keep >= 0) fcntl(keep, F_SETFD, 0);
    execvp(path.c_str(), argv.data());
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // Without this close the read below would never see end of file after a successful exec.
  close(report[1]);
  runningchild = pid;
  if (stopsignal != 0) kill(pid, stopsignal);  // came before the child was known
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  pid_t waited;
  // A child whose exec failed is waited for too, so it leaves no zombie.
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  runningchild = 0;
  if (got == static_cast<ssize_t>(sizeof error)) {
    result.starterror = error != 0 ? error : ENOEXEC;
    return result;
  }
  if (waited < 0) {
    result.starterror = errno;
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace mokaru
