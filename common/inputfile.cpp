/*
 * Wraps a zlib stream and takes lines from it a byte at a time. get gives -1 for the end and for a
 * failure alike, so after a false from readline or readrawline the caller asks failed.
 */
#include "inputfile.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace mokaru {

inputfile::inputfile(const std::string& path) {
  errno = 0;
  file_ = gzopen(path.c_str(), "rb");
  // zlib takes a buffer size only before the first read.
  if (file_ != nullptr) gzbuffer(file_, 1 << 17);
}

inputfile::~inputfile() {
  if (file_ != nullptr) gzclose_r(file_);
}

bool inputfile::failed() const {
  int code = Z_OK;
  gzerror(file_, &code);
  return code != Z_OK && code != Z_STREAM_END;
}

std::string inputfile::failure() const {
  int code = Z_OK;
  const char* text = gzerror(file_, &code);
  if (code == Z_ERRNO) return std::strerror(errno);
  if (code == Z_BUF_ERROR) return "the compressed data end too soon";
  if (code == Z_DATA_ERROR) return std::string("damaged compressed data (") + text + ")";
  return text != nullptr ? text : "read error";
}

bool readline(inputfile& f, std::string& line) {
  line.clear();
  int c;
  do {
    c = f.get();
  } while (c != -1 && std::isspace(c));
  if (c == -1) return false;
  // c is not blank here, so the line has a character for back() below; a carriage return counts as
  // blank, so taking one off never empties it.
  while (c != -1 && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = f.get();
  }
  // A Windows line end: the carriage return before the line feed (or before
  // the end of the file) ends the line with it.
  if (line.back() == '\r') line.pop_back();
  return true;
}

bool readrawline(inputfile& f, std::string& line) {
  line.clear();
  int c = f.get();
  if (c == -1) return false;
  while (c != -1 && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = f.get();
  }
  return true;
}

}  // namespace mokaru
