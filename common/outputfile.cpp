/*
 * Writes files so that a reader sees the old content or the complete new one, except when
 * appending. open makes a temporary file and notes it in a slot table for the signal handler; the
 * stream's writes go through writesome, which keeps the first errno in the sink; close flushes,
 * then renames or reports. discard undoes whatever is left, and runs at the start of open, at the
 * end of close and in the destructor.
 */
#include "outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace mokaru {

namespace {

// The new files being written, as plain buffers a signal handler can read.
constexpr int slots = 32;
constexpr std::size_t slotlength = 4096;
char pending[slots][slotlength];
std::atomic<bool> taken[slots];
// taken reserves a slot, inuse says its path is complete: with one flag alone the handler could
// unlink a half-copied name.
std::atomic<bool> inuse[slots];

// Gives -1 when the path is too long or the 32 slots are full; the file is then written all the
// same, only not removed on a signal.
int claimslot(const std::string& path) {
  if (path.size() >= slotlength) return -1;
  for (int i = 0; i < slots; ++i) {
    bool expected = false;
    if (!taken[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(pending[i], path.c_str(), path.size() + 1);
    inuse[i].store(true);
    return i;
  }
  return -1;
}

void releaseslot(int i) {
  if (i < 0) return;
  inuse[i].store(false);
  taken[i].store(false);
}

void onsignal(int sig) {
  for (int i = 0; i < slots; ++i)
    if (inuse[i].load()) unlink(pending[i]);
  // The default action is put back before raising, so the program ends by the signal itself and
  // its parent sees that status.
  std::signal(sig, SIG_DFL);
  raise(sig);
}

mode_t creationmode() {
  static const mode_t mode = [] {
    // umask can only be read by setting it, hence the second call; a mask of 022 gives 0644, which
    // replaces the 0600 of mkostemp.
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A new file beside `path`, "<folder>/.<name>.XXXXXX", created exclusively.
int maketemporary(const std::string& path, std::string& temporary) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 200) name.resize(200);  // room for the marks within a name's length
  temporary = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (fchmod(fd, creationmode()) != 0) {
    // close and unlink may change errno, which the caller of open reports.
    const int saved = errno;
    close(fd);
    unlink(temporary.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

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

// Returns success even after a failed close; the reason waits in the sink, so the sink has to
// outlive fclose.
int outputfile::closesink(void* cookie) {
  sink* s = static_cast<sink*>(cookie);
  if (::close(s->fd) != 0 && s->failure == 0) s->failure = errno;
  s->fd = -1;
  return 0;
}

// Drops whatever is open; a replaced file's new content goes.
void outputfile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  delete sink_;
  file_ = nullptr;
  sink_ = nullptr;
  // Removed before its slot is given back, so a signal in between still finds the name.
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  releaseslot(slot_);
  slot_ = -1;
}

outputfile::~outputfile() { discard(); }

bool outputfile::open(const std::string& path, const char* mode) {
  discard();
  path_ = path;
  int fd = -1;
  if (mode[0] == 'a') {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  } else {
    fd = maketemporary(path, temporary_);
    if (fd < 0) temporary_.clear();
    else slot_ = claimslot(temporary_);
  }
  if (fd < 0) return false;
  sink_ = new sink{fd, 0};
  file_ = fopencookie(sink_, mode, cookie_io_functions_t{nullptr, writesome, nullptr, closesink});
  if (file_ == nullptr) {
    const int saved = errno;
    ::close(fd);
    delete sink_;
    sink_ = nullptr;
    discard();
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
  // EIO stands in when stdio saw an error for which the sink kept no errno.
  if (reason == 0 && (flagged || !flushed)) reason = EIO;
  if (reason == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0)
    reason = errno;
  // A replaced file has moved to its final name, so discard must not unlink the old one; after a
  // failure the name stays set and discard removes the file.
  if (reason == 0) temporary_.clear();
  discard();
  if (reason != 0)
    std::fprintf(err, "\nCannot write file %s: %s\n", path_.c_str(), std::strerror(reason));
  return reason == 0;
}

bool writewhole(const std::string& path, const std::string& text, std::FILE* err) {
  outputfile f;
  if (!f.open(path, "w")) {
    std::fprintf(err, "\nCannot write file %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // The result is not looked at: close reports a failed write.
  std::fwrite(text.data(), 1, text.size(), f.get());
  return f.close(err);
}

void explainopenfailure(int errnum, const std::string& path, std::FILE* err) {
  if (errnum == ELOOP)
    std::fprintf(err, "%s is a symbolic link: the suite does not write through links\n",
                 path.c_str());
}

void removetemporariesonsignal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = onsignal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

}  // namespace mokaru
