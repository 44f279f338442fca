/*
 * Answers questions about paths without throwing on file system errors; a failure comes back as
 * false or an empty text.
 */
#include "paths.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace mokaru {

bool isfile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> splitpath(const std::string& list) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= list.size();) {
    // "a::b" gives "a" and "b": the empty part has end equal to start.
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) parts.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string selfpath() {
  char self[PATH_MAX];
  // readlink writes no ending zero, so the length makes the string.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace mokaru
