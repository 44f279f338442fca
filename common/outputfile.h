// Files the suite writes (reports, motif lists, frequency files): one owner
// per open file, and one place where a failed write or close is seen.
#pragma once
#include <cstdio>
#include <string>

namespace mokaru {

class outputfile {
 public:
  outputfile() = default;
  ~outputfile();
  outputfile(const outputfile&) = delete;
  outputfile& operator=(const outputfile&) = delete;

  // Opens `path` with the fopen `mode` ("a", "w", "wb"). Returns false when
  // it cannot be opened (errno tells why).
  bool open(const std::string& path, const char* mode);
  bool isopen() const { return file_ != nullptr; }
  // The stream to write to; every write through it is watched.
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the file. Returns true when every write and the close
  // succeeded; otherwise writes "\nCannot write file <path>: <reason>\n" to
  // `err` and returns false. Closing a file that is not open succeeds.
  bool close(std::FILE* err);

 private:
  struct sink {
    int fd = -1;
    int failure = 0;  // errno of the first failed write or close, 0 while none
  };
  static ssize_t writesome(void* cookie, const char* data, std::size_t size);
  static int closesink(void* cookie);

  std::FILE* file_ = nullptr;
  sink* sink_ = nullptr;
  std::string path_;
};

}  // namespace mokaru
