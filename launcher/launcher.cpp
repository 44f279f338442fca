#include "launcher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "analysisfiles.h"
#include "backgrounds.h"
#include "childprocess.h"
#include "outputfile.h"
#include "settings.h"
#include "status.h"
#include "textutil.h"

namespace launcher {

namespace {

void usage(std::FILE* err) {
  std::fputs("\nUsage : mokarulauncher.out inputfilename speciescode analysistype <options>\n", err);
  std::fputs("\nspeciescode: two-letter species code (e.g. HS, MM, RN, SC, and so on)\n", err);
  std::fputs("analysistype: small|medium|large|extra\n", err);
  std::fputs("options (not required):\n", err);
  std::fputs("A: all sequences must contain the motif (default: half)\n", err);
  std::fputs("S: process both strands of input sequences (default: single strand)\n", err);
  std::fputs(
      "M: multiple motif occurrences in each sequence (default: expect zero or one occurrences per "
      "sequence)\n",
      err);
  std::fputs("T<number>: report top <number> motifs of each run\n", err);
}

// Whether `path` opens for reading; a FIFO is not waited on.
bool canread(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The motif list, emptied and held under an exclusive lock for the whole
// analysis, so that a second analysis of the same input cannot interleave
// its runs with this one's. The lock goes with the descriptor.
class motiflistlock {
 public:
  ~motiflistlock() {
    if (fd_ >= 0) close(fd_);
  }
  // 0 when the list is locked and emptied, EWOULDBLOCK when another analysis
  // holds it, another error number when it cannot be created.
  int take(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno != 0 ? errno : EIO;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    if (ftruncate(fd_, 0) != 0) return errno;
    return 0;
  }

  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where the programs of the plan are started from: the working directory,
// or the directory MOKARU_PROGRAMS names (the argument vectors stay the same).
std::string programpath(const std::string& program) {
  const std::string dir = mokaru::readsettings().programs;
  if (dir.empty()) return program;
  return dir + "/" + program.substr(program.rfind('/') + 1);
}

// Runs one program of the plan (see mokaru::runchild: it ends with the
// launcher and gets its stopping signals) holding the analysis's lock
// `lockfd`, so that a rerun is refused until it has ended. Returns its exit
// status, or -1 after `startfailure` (with the error number) when it could
// not start, or when a signal ended it. A signal that stopped the launcher
// meanwhile ends the launcher too, once the child has ended.
int runchild(const std::vector<std::string>& args, int lockfd, const char* startfailure,
             const char* notice, std::FILE* err) {
  auto stopped = [&] {
    if (const int sig = mokaru::stoppingsignal()) {
      std::fprintf(err, "\nThe analysis was stopped by signal %d (%s)\n", sig, strsignal(sig));
      mokaru::endbysignal(sig);
    }
  };
  stopped();
  if (notice) std::fputs(notice, err);
  const mokaru::childresult r = mokaru::runchild(programpath(args[0]), args, lockfd);
  stopped();
  if (r.starterror != 0) {
    std::fprintf(err, startfailure, r.starterror);
    return -1;
  }
  return r.signal != 0 ? -1 : r.status;
}

}  // namespace

std::vector<std::pair<int, int>> analysisplan(const std::string& analysis) {
  if (analysis == "small") return {{6, 1}, {8, 2}};
  if (analysis == "medium") return {{6, 1}, {8, 2}, {10, 3}};
  if (analysis == "large") return {{6, 1}, {8, 2}, {10, 3}, {12, 4}};
  if (analysis == "extra") return {{6, 1}, {8, 3}, {10, 4}, {12, 4}};
  return {};
}

std::vector<std::string> finderargs(const launchsettings& s, int W, int e) {
  return {"./mokaruTFBS.out", "-f", s.inputname, "-R", s.all ? "100" : "50", "-O", s.species,
          "-W", std::to_string(W), "-e", std::to_string(e), s.multiple ? "-M" : "-N",
          s.both ? "-S" : "-N", "-T", std::to_string(s.top)};
}

std::vector<std::string> adviserargs(const launchsettings& s) {
  return {"./adviser.out", s.inputname, s.both ? "S" : "N"};
}

int parselauncher(int argc, const char* const* argv, launchsettings& s, std::FILE* err) {
  if (argc - 1 < 3 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    usage(err);
    return 1;
  }
  s.words.assign(argv, argv + argc);
  s.inputname = argv[1];
  s.species = argv[2];
  s.analysis = argv[3];
  // Options are the words 4 to 7; later words are echoed but not examined.
  for (int i = 4; i < argc && i <= 7; ++i) {
    const std::string o = argv[i];
    if (o == "A")
      s.all = true;
    else if (o == "S")
      s.both = true;
    else if (o == "M")
      s.multiple = true;
    else if (!o.empty() && o[0] == 'T')
      s.top = mokaru::leadingint(o.c_str() + 1);
  }
  return mokaru::proceed;
}

int runanalysis(const launchsettings& s, std::FILE* err) {
  // A species code is a name: one holding "/" would look outside FreqFiles.
  const bool plainname = s.species.find('/') == std::string::npos;
  if (!plainname) {
    return mokaru::fail(err, "\nMissing frequency file : ./FreqFiles/%s.8.freq\n", s.species.c_str());
  }
  bool missing = false;
  if (const std::string fault = mokaru::backgroundfault(s.species, missing); !fault.empty()) {
    return mokaru::fail(err, "%s", fault.c_str());
  }
  if (!canread(s.inputname)) {
    return mokaru::fail(err, "\nNo such file : %s\n", s.inputname.c_str());
  }
  // Every check of the command line comes before any file is touched, so a
  // refused analysis leaves the previous results as they were.
  if (s.top <= 0) {
    return mokaru::fail(err, "\nI need to report at least one motif per run!\n");
  }
  const std::vector<std::pair<int, int>> plan = analysisplan(s.analysis);
  if (plan.empty()) {
    return mokaru::fail(err, "\nUnknown type of analysis %s (please choose small, medium, large or extra)\n",
                        s.analysis.c_str());
  }
  const std::string mixname = s.inputname + ".mix";
  const std::string mokname = s.inputname + ".mok";
  const std::string htmlname = s.inputname + ".html";
  mokaru::passonsignals();
  motiflistlock lock;
  const int locked = lock.take(mixname);
  if (locked == EWOULDBLOCK) {
    return mokaru::fail(err, "\nAnother analysis of %s is running (its motif list %s is in use)\n",
                        s.inputname.c_str(), mixname.c_str());
  }
  if (locked != 0) {
    std::fprintf(err, "\nCannot create the motif list %s: %s\n", mixname.c_str(), std::strerror(locked));
    mokaru::explainopenfailure(locked, mixname, err);
    return 1;
  }
  // The exports and the page of an earlier analysis of this input go now:
  // an analysis that fails leaves none that look current.
  for (const mokaru::analysisfile& f : mokaru::exportfiles) unlink((s.inputname + f.suffix).c_str());
  mokaru::outputfile html, mok;
  if (!html.open(htmlname, "a")) {
    const int reason = errno;
    std::fprintf(err, "\nCannot open report file %s for appending\n", htmlname.c_str());
    mokaru::explainopenfailure(reason, htmlname, err);
    return 1;
  }
  std::FILE* HF = html.get();
  std::fputs(
      "<html><body bgcolor = silver font = garamond><head><title>Your Mokaru Web "
      "Results</title></head>",
      HF);
  std::fputs("<tt>", HF);
  if (!mok.open(mokname, "a")) {
    const int reason = errno;
    std::fprintf(err, "\nCannot open report file %s for appending\n", mokname.c_str());
    mokaru::explainopenfailure(reason, mokname, err);
    return 1;
  }
  std::FILE* OF = mok.get();
  const bool small = s.analysis == "small";
  const std::string type = mokaru::htmlescape(s.analysis);
  const std::string input = mokaru::htmlescape(s.inputname);
  const std::string species = mokaru::htmlescape(s.species);
  std::fprintf(OF, "\n\nNEW: Starting a %s job\n", s.analysis.c_str());
  std::fprintf(HF, small ? "<br><br><b>NEW: Starting a %s job on file %s</b><br><br><b>"
                         : "<br><br>NEW: Starting a %s job on file %s<br>",
               type.c_str(), input.c_str());
  std::fprintf(OF, "\nOrganism code: %s\n", s.species.c_str());
  std::fprintf(HF, "<br>Organism code: %s<br>", species.c_str());
  if (s.both) {
    std::fputs("\nProcessing *both* strands\n", OF);
    std::fputs("</b><br>Processing <b>both</b> strands<br><br><b>", HF);
  }
  for (const std::string& word : s.words) {
    std::fprintf(OF, "%s ", word.c_str());
    std::fprintf(HF, "%s ", mokaru::htmlescape(word).c_str());
  }
  std::fputs("\n\n", OF);
  std::fputs(small ? "</b><br><br>" : "<br><br>", HF);
  bool written = mok.close(err);
  written = html.close(err) && written;
  if (!written) {
    return mokaru::fail(err, "\nThe reports could not be written: the analysis stops\n");
  }

  // A failed run (a report it could not write among the causes) stops the
  // plan: the runs after it would append to reports already incomplete.
  int runnumber = 0;
  for (const auto& [W, e] : plan) {
    // Named in the motif finder's progress line, shown only on a terminal.
    ++runnumber;
    const std::string going = "run " + std::to_string(runnumber) + " of " + std::to_string(plan.size());
    mokaru::passsetting(mokaru::settingname::progress, going);
    const int status = runchild(finderargs(s, W, e), lock.descriptor(),
                                "\nCould not start mokaruTFBS. Make sure it is located in the same "
                                "directory of mokarulauncher. %d\n",
                                nullptr, err);
    if (status != 0) {
      return mokaru::fail(err, "\nThe run of length %d with %d mismatch%s failed: the analysis stops\n", W, e,
                          e == 1 ? "" : "es");
    }
  }
  // The adviser's exports name the background and its species' known
  // factors; its command line stays as it is.
  mokaru::passsetting(mokaru::settingname::species, s.species);
  std::string analysis = s.analysis;
  for (std::size_t i = 4; i < s.words.size() && i <= 7; ++i) analysis += " " + s.words[i];
  mokaru::passsetting(mokaru::settingname::analysis, analysis);
  // The command the page and the table name: mokaru's own when it ran us.
  std::string command;
  for (const std::string& word : s.words) command += (command.empty() ? "" : " ") + word;
  mokaru::passsetting(mokaru::settingname::command, command, false);
  const int advice = runchild(adviserargs(s), lock.descriptor(),
                              "\nCould not start the adviser. Make sure it is located in the same "
                              "directory of mokarulauncher. %d\n",
                              "\nRunning adviser....\n", err);
  if (advice != mokaru::succeeded && advice != mokaru::nomotif) return mokaru::failed;
  return advice;
}

}  // namespace launcher
