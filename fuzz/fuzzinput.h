// Helpers of the fuzz harnesses: fuzz data as a file the readers can open by
// name (an in-memory file, no disk), and a sink for the readers' messages.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

// An in-memory file holding `size` bytes, reachable by path while it lives.
class memoryfile {
 public:
  memoryfile(const std::uint8_t* data, std::size_t size) {
    fd_ = memfd_create("fuzz", 0);
    if (fd_ < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~memoryfile() { close(fd_); }
  memoryfile(const memoryfile&) = delete;
  memoryfile& operator=(const memoryfile&) = delete;
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Where the readers' messages go: nowhere.
inline std::FILE* messages() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

// A check that must hold; a failure is a finding.
inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzzing
