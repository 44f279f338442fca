// Reading the suite's input files: plain text or gzip-compressed, told apart
// by the gzip magic number, never by the file name.
#pragma once
#include <zlib.h>

#include <string>

namespace mokaru {

// Owns one file opened for reading and closes it when it goes. Bytes come
// out decompressed when the file is gzip; a plain file passes through as it is.
class inputfile {
 public:
  explicit inputfile(const std::string& path);
  ~inputfile();
  inputfile(const inputfile&) = delete;
  inputfile& operator=(const inputfile&) = delete;

  bool ok() const { return file_ != nullptr; }
  // The next byte (0 to 255), or -1 at the end of the file or on a failure.
  int get() { return gzgetc(file_); }
  // After get() gave -1: whether that was a failure (a damaged or cut gzip
  // stream, a read error) rather than the end of the file.
  bool failed() const;
  // What went wrong, for a message.
  std::string failure() const;

 private:
  gzFile file_ = nullptr;
};

// Skips any run of white space (blank lines and leading blanks included), then
// takes the characters up to, not including, the next line feed. Inner and
// trailing blanks and NUL bytes are kept; one carriage return right before
// the line feed (or the end of the file) belongs to the line end (CRLF files
// read as LF files), any other is kept. Lines of any length are read whole,
// as far as memory allows. Returns false at the end of the file (or on a
// failure: see inputfile::failed).
bool readline(inputfile& f, std::string& line);

// Takes the characters up to, not including, the next line feed, exactly as
// they are. Returns false when the file holds no more byte.
bool readrawline(inputfile& f, std::string& line);

}  // namespace mokaru
