// Helpers for tests that run the built programs in a temporary directory.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class tempdir {
 public:
  tempdir();
  ~tempdir();
  tempdir(const tempdir&) = delete;
  tempdir& operator=(const tempdir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

struct runresult {
  int status = -1;
  std::string err;  // standard error
  std::string out;  // standard output
};

// Runs `program` with `args` (program name excluded) in directory `cwd`.
// argv[0] is `argv0` when given, else the program path. A `memorylimit` above
// 0 caps the child's address space at that many bytes.
runresult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& argv0 = "",
              unsigned long long memorylimit = 0);

// Runs `program` under a file-size limit of `blocks` (the shell's units), so
// that a write that would make a file larger fails.
runresult runlimited(int blocks, const std::string& program, const std::vector<std::string>& args,
                     const tempdir& dir);

// Writes an executable script `name` below `dir` (a stand-in for a program).
void makeexecutable(const tempdir& dir, const std::string& name, const std::string& script);

// The files of a folder whose names start with `prefix`.
std::vector<std::string> namesstarting(const std::string& folder, const std::string& prefix);

// Whether this build runs under AddressSanitizer (which reserves more
// address space than any memory limit allows).
bool addresssanitizer();

// Full path of a built program of the suite, such as "mokaruTFBS.out".
std::string program(const std::string& name);

// Small frequency files: counts given by a function of the oligo code, written
// in oligo-code order as "<OLIGO> <COUNT>" lines.
std::string freqfile(int length, long long (*count)(int code));
// Writes FreqFiles/<code>.8.freq and FreqFiles/<code>.6.freq below `dir`.
void writefreqfiles(const tempdir& dir, const std::string& code, long long (*count8)(int),
                    long long (*count6)(int));

// Runs the launcher's medium analysis on both strands of the shipped example
// `example` in `dir`, with the shipped yeast background and matrices of the
// source tree `sourcedir`; `environment` adds NAME=value settings.
runresult runshippedexample(const tempdir& dir, const std::string& sourcedir, const std::string& example,
                            const std::vector<std::string>& environment = {});

// The whole content of a temporary file, which is then closed.
std::string capture(std::FILE* f);

// `text` compressed as a gzip file.
std::string gzipped(const std::string& text);

// Replaces every "Elapsed time : M min. S sec." figure by "Elapsed time : # min. # sec.".
std::string maskelapsed(std::string text);

// A table without the minute it was made in: the date of its "# run: " line removed.
std::string undated(std::string text);

// The rows of a tab-separated table with a header line, each a map from
// column name to value; lines starting with "#" go to `comments`.
std::vector<std::map<std::string, std::string>> tablerows(const std::string& text,
                                                          std::vector<std::string>* comments = nullptr);

}  // namespace testsupport
