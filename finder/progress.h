// One updating progress line on standard error for people watching a long
// search; written only when standard error is a terminal, never to a report.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace finder {

// "<label>: 42% of candidates, 1:05 elapsed, about 1:30 left"
std::string progressline(const std::string& label, double done, double total, double elapsed);

class progress {
 public:
  // Shows nothing unless `err` is a terminal and `enabled`.
  progress(std::FILE* err, bool enabled, std::string label);
  ~progress();
  progress(const progress&) = delete;
  progress& operator=(const progress&) = delete;
  // Redraws the line at most twice a second.
  void update(double done, double total);

 private:
  std::FILE* err_;
  bool shown_;
  std::string label_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

}  // namespace finder
