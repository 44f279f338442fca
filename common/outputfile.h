// Files the suite writes (reports, motif lists, frequency files, exports):
// one owner per open file, and one place where a failed write or close is
// seen.
//
// A file opened with "a" is appended to in place, but never through a
// symbolic link. A file opened with "w" is replaced whole: it is written to
// a new file created exclusively in the same folder and renamed over the
// final name only when every write and the close succeeded, so the final
// name never shows a cut file and never leads through a link.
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
  // it cannot be opened (errno tells why; ELOOP for a symbolic link).
  bool open(const std::string& path, const char* mode);
  bool isopen() const { return file_ != nullptr; }
  // The stream to write to; every write through it is watched.
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the file (and puts a replaced file in place).
  // Returns true when every write and the close succeeded; otherwise writes
  // "\nCannot write file <path>: <reason>\n" to `err`, leaves an older file
  // of a replaced name as it was, and returns false. Closing a file that is
  // not open succeeds.
  bool close(std::FILE* err);

 private:
  struct sink {
    int fd = -1;
    int failure = 0;  // errno of the first failed write or close, 0 while none
  };
  static ssize_t writesome(void* cookie, const char* data, std::size_t size);
  static int closesink(void* cookie);
  void discard();

  std::FILE* file_ = nullptr;
  sink* sink_ = nullptr;
  std::string path_;
  std::string temporary_;  // where a replaced file is written, empty for "a"
  int slot_ = -1;          // its place among the files removed on a signal
};

// Writes `text` as the whole new content of `path` (see outputfile "w").
// On failure writes "\nCannot write file <path>: <reason>\n" to `err`.
bool writewhole(const std::string& path, const std::string& text, std::FILE* err);

// After a failed open: a second line saying why when the name is a symbolic
// link, which the suite never writes through.
void explainopenfailure(int errnum, const std::string& path, std::FILE* err);

// SIGINT, SIGTERM and SIGHUP remove the new files not yet put in place and
// then end the program as the signal would (signals set to be ignored stay
// ignored). Installed by every program's guard.
void removetemporariesonsignal();

}  // namespace mokaru
