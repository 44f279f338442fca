/*
 * Finds the folder that holds a species code's two frequency files and says whether they can be
 * opened. backgroundpath gives the folders to search, backgrounddir picks one through
 * holdsbackground, and backgroundfault tries the files there. backgrounddir returns a folder even
 * when the files are absent, so its result alone does not show that they exist.
 */
#include "backgrounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.h"
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace mokaru {

namespace {

std::string withslash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::vector<std::string> backgroundpath() {
  std::vector<std::string> dirs;
  const suitesettings s = readsettings();
  if (!s.hasfreqfiles) return dirs;
  for (const std::string& dir : splitpath(s.freqfiles)) dirs.push_back(withslash(dir));
  return dirs;
}

bool holdsbackground(const std::string& dir, const std::string& code) {
  return isfile(withslash(dir) + code + ".8.freq") && isfile(withslash(dir) + code + ".6.freq");
}

std::string backgrounddir(const std::string& code) {
  const std::vector<std::string> dirs = backgroundpath();
  if (dirs.empty()) return "./FreqFiles/";
  for (const std::string& dir : dirs)
    if (holdsbackground(dir, code)) return dir;
  return dirs.front();
}

std::string backgroundfault(const std::string& code, bool& missing) {
  const std::string folder = backgrounddir(code);
  for (const char* length : {"8", "6"}) {
    const std::string freq = folder + code + "." + length + ".freq";
    struct stat st {};
    missing = false;
    // A failed stat falls through to open, which reports the file as missing; missing stays false
    // for a folder or FIFO found here.
    if (stat(freq.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return "\nFrequency file " + freq + " is not usable: it is not a regular file\n";
    const int fd = open(freq.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      missing = true;
      return "\nMissing frequency file : " + freq + "\n";
    }
    close(fd);
  }
  return "";
}

std::vector<std::string> backgroundcodes(const std::string& dir) {
  std::vector<std::string> codes;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string tail = ".8.freq";
    // "SC.8.freq" has 9 characters and the tail 7, which leaves "SC". A name of just the tail has
    // no code, and a shorter one would make the subtraction wrap.
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string code = name.substr(0, name.size() - tail.size());
    if (isfile(withslash(dir) + code + ".6.freq")) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace mokaru
