#include "outputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mokaru {

// The stream is a stdio stream over our own write function, so that the
// reason of a failed write (a full disk, a file-size limit) is kept even when
// the failure happens inside a later fprintf that nobody checks.
ssize_t outputfile::writesome(void* cookie, const char* data, std::size_t size) {
  sink* s = static_cast<sink*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(s->fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (s->failure == 0) s->failure = errno;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int outputfile::closesink(void* cookie) {
  sink* s = static_cast<sink*>(cookie);
  if (::close(s->fd) != 0 && s->failure == 0) s->failure = errno;
  s->fd = -1;
  return 0;
}

outputfile::~outputfile() {
  if (file_ != nullptr) std::fclose(file_);
  delete sink_;
}

bool outputfile::open(const std::string& path, const char* mode) {
  if (file_ != nullptr) std::fclose(file_);
  delete sink_;
  file_ = nullptr;
  sink_ = nullptr;
  path_ = path;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= mode[0] == 'a' ? O_APPEND : O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  sink_ = new sink{fd, 0};
  file_ = fopencookie(sink_, mode, cookie_io_functions_t{nullptr, writesome, nullptr, closesink});
  if (file_ == nullptr) {
    const int saved = errno;
    ::close(fd);
    delete sink_;
    sink_ = nullptr;
    errno = saved;
    return false;
  }
  return true;
}

bool outputfile::close(std::FILE* err) {
  if (file_ == nullptr) return true;
  const bool flagged = std::ferror(file_) != 0;
  const bool flushed = std::fflush(file_) == 0;
  std::fclose(file_);
  file_ = nullptr;
  int reason = sink_->failure;
  delete sink_;
  sink_ = nullptr;
  if (reason == 0 && (flagged || !flushed)) reason = EIO;
  if (reason != 0)
    std::fprintf(err, "\nCannot write file %s: %s\n", path_.c_str(), std::strerror(reason));
  return reason == 0;
}

}  // namespace mokaru
