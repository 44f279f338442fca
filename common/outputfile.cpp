#include "outputfile.h"

#include <cerrno>
#include <cstring>

namespace mokaru {

outputfile::~outputfile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool outputfile::open(const std::string& path, const char* mode) {
  if (file_ != nullptr) std::fclose(file_);
  path_ = path;
  file_ = std::fopen(path.c_str(), mode);
  return file_ != nullptr;
}

bool outputfile::close(std::FILE* err) {
  if (file_ == nullptr) return true;
  // The flush reports the failures still to come (a full disk, a file-size
  // limit); the error flag, one that happened earlier.
  errno = 0;
  bool ok = std::fflush(file_) == 0;
  int reason = ok ? 0 : (errno != 0 ? errno : EIO);
  if (ok && std::ferror(file_) != 0) {
    ok = false;
    reason = EIO;
  }
  errno = 0;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    reason = errno != 0 ? errno : EIO;
  }
  file_ = nullptr;
  if (!ok) std::fprintf(err, "\nCannot write file %s: %s\n", path_.c_str(), std::strerror(reason));
  return ok;
}

}  // namespace mokaru
