// The statuses a step of a program returns: `proceed` lets the caller go
// on; any other is the exit status the program ends with (0 done, 1 an
// error, 22 the adviser found no motif to advise).
#pragma once
#include <cstdarg>
#include <cstdio>

namespace mokaru {

enum status : int { proceed = -1, succeeded = 0, failed = 1, nomotif = 22 };

// Writes the message (printf's format) to `err` and returns `failed`: the
// one way a step reports an error.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline int fail(std::FILE* err, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
  return failed;
}

}  // namespace mokaru
