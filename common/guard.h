// Running a program's body so that running out of memory ends it with a
// message and status 1 instead of an abort.
#pragma once
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "outputfile.h"

namespace mokaru {

// Also ignores SIGXFSZ, so that a write past the file-size limit fails with
// an error the program reports instead of killing it, and has an interrupted
// program remove the new files it had not yet put in place.
// `what` says what did not fit: the input, for most programs.
template <class Body>
int runguarded(Body&& body, std::FILE* err,
               const char* what = "the input (a line or a sequence of it) does not fit in memory") {
  std::signal(SIGXFSZ, SIG_IGN);
  removetemporariesonsignal();
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::fprintf(err, "\nOut of memory: %s\n", what);
  return 1;
}

}  // namespace mokaru
