/*
 * Formats a status line and redraws it in place on a terminal. The constructor decides once
 * whether anything is shown and fixes the start time from which update measures. The destructor
 * erases the line only if one was drawn.
 */
#include "progress.h"
#include "settings.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace finder {

namespace {

std::string clock(double seconds) {
  // Rounds to the nearest second, so 59.6 prints as 1:00.
  const long s = static_cast<long>(seconds + 0.5);
  char b[32];
  if (s >= 3600) std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
  return b;
}

}  // namespace

std::string progressline(const std::string& label, double done, double total, double elapsed) {
  const double share = total > 0 ? std::min(1.0, done / total) : 1.0;
  char b[160];
  std::snprintf(b, sizeof b, "%s: %d%% of candidates, %s elapsed", label.c_str(),
                static_cast<int>(std::floor(share * 100)), clock(elapsed).c_str());
  std::string line = b;
  // Extrapolates the average pace so far: 30 s at share 0.25 leaves 30 * 0.75 / 0.25 = 90 s, shown
  // as 1:30. The lower limit also keeps the division away from zero.
  if (share > 0.02 && share < 1.0) line += ", about " + clock(elapsed * (1 - share) / share) + " left";
  return line;
}

progress::progress(std::FILE* err, bool enabled, std::string label)
    : err_(err), shown_(enabled && isatty(fileno(err)) == 1), label_(std::move(label)),
      start_(std::chrono::steady_clock::now()), last_(start_) {
  // The launcher names the run of its plan that is going.
  if (const std::string run = mokaru::readsettings().progress; !run.empty()) label_ = run + ", " + label_;
}

progress::~progress() {
  if (drawn_) {
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
  }
}

void progress::update(double done, double total) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call draws at once, since drawn_ is still false.
  if (drawn_ && now - last_ < std::chrono::milliseconds(500)) return;
  last_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // The erase sequence after the text clears what a longer previous line left behind.
  std::fprintf(err_, "\r%s\033[K", progressline(label_, done, total, elapsed).c_str());
  std::fflush(err_);
}

}  // namespace finder
