#include "backgrounds.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace mokaru {

namespace {

bool isfile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string withslash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::vector<std::string> backgroundpath() {
  std::vector<std::string> dirs;
  const char* value = std::getenv("MOKARU_FREQFILES");
  if (value == nullptr) return dirs;
  std::string list = value;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) dirs.push_back(withslash(list.substr(start, end - start)));
    start = end + 1;
  }
  return dirs;
}

std::string backgrounddir(const std::string& code) {
  const std::vector<std::string> dirs = backgroundpath();
  if (dirs.empty()) return "./FreqFiles/";
  for (const std::string& dir : dirs)
    if (isfile(dir + code + ".8.freq") && isfile(dir + code + ".6.freq")) return dir;
  return dirs.front();
}

std::vector<std::string> backgroundcodes(const std::string& dir) {
  std::vector<std::string> codes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string tail = ".8.freq";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string code = name.substr(0, name.size() - tail.size());
    if (isfile(withslash(dir) + code + ".6.freq")) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace mokaru
