/*
 * Gives tests a scratch directory, runs programs in it as child processes and turns their output
 * into something that can be compared. Each launch goes through run, which forks, redirects the
 * standard streams to files and reads them back once the child has ended. The shipped example and
 * the file-size limit only build a command line for env or the shell and pass it to run. The
 * remaining functions prepare input, such as frequency files and gzip data, or remove times and
 * dates from output so that two runs can be compared.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

tempdir::tempdir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mokarutest.XXXXXX").string();
  // mkdtemp creates the directory and writes its real name over the X's in place, so it needs a
  // buffer it may change, and `pattern` is stored only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

tempdir::~tempdir() {
  std::error_code ec;
  // The overload with an error code reports failure without throwing, which matters in a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

void tempdir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = file(name);
  // Lets `name` contain folders, as in "FreqFiles/SC.8.freq".
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the content is in the file before
  // a program is started on it.
  std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string, just like an empty file. Use exists to tell
// them apart.
std::string tempdir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool tempdir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

runresult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& argv0, unsigned long long memorylimit) {
  // Captured output has its own directory, so it never shows up among the files a program leaves
  // in `cwd`. It is removed on return, after both files have been read.
  tempdir capture;
  const std::string errpath = capture.file("stderr");
  const std::string outpath = capture.file("stdout");
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with 126 when its set-up fails and with 127 when the program cannot be
    // started, as shells do. It uses _exit so that the exit handlers and buffered output inherited
    // from the test process do not run twice.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (memorylimit > 0) {
      const rlimit limit{memorylimit, memorylimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    int e = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int o = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int n = open("/dev/null", O_RDONLY);
    dup2(e, 2);
    dup2(o, 1);
    // Standard input is empty, so a program that asks for input gets end of file instead of
    // waiting.
    dup2(n, 0);
    std::vector<char*> argv;
    std::string first = argv0.empty() ? program : argv0;
    argv.push_back(first.data());
    // execv wants pointers to changeable characters, so the arguments are copied. `first` and
    // `copy` must not change once `argv` points into them.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // No PATH search takes place, and a relative path is resolved in `cwd`, because the directory
    // has already been changed.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  runresult r;
  // A child ended by a signal gets 128 plus the signal's number, so a segmentation fault (11)
  // gives 139.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.err = slurp(errpath);
  r.out = slurp(outpath);
  return r;
}

// GCC announces the sanitizer with a macro and Clang through __has_feature. That test stands in an
// #if of its own because a compiler without __has_feature could not parse it in a combined
// condition.
bool addresssanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

std::string program(const std::string& name) { return std::string(MOKARU_PROGRAM_DIR) + "/" + name; }

std::string freqfile(int length, long long (*count)(int code)) {
  std::string out;
  // There are four to the power of `length` oligos: 4,096 for length 6 and 65,536 for length 8.
  const int n = 1 << (2 * length);
  for (int code = 0; code < n; ++code) {
    std::string oligo(length, 'A');
    // Each base takes two bits, with the last letter in the lowest two. Code 27 is 00 01 10 11 in
    // binary, so at length 4 it is ACGT.
    for (int k = 0; k < length; ++k) oligo[length - 1 - k] = "ACGT"[(code >> (2 * k)) & 3];
    out += oligo + " " + std::to_string(count(code)) + "\n";
  }
  return out;
}

void writefreqfiles(const tempdir& dir, const std::string& code, long long (*count8)(int),
                    long long (*count6)(int)) {
  dir.write("FreqFiles/" + code + ".8.freq", freqfile(8, count8));
  dir.write("FreqFiles/" + code + ".6.freq", freqfile(6, count6));
}

namespace {
// Length of the run of digits at text[at], 0 when there is none.
std::size_t digitsat(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}
}  // namespace

std::string capture(std::FILE* f) {
  std::string s;
  std::rewind(f);
  // `c` is an int so that a byte of value 255 is not mistaken for EOF.
  for (int c; (c = std::getc(f)) != EOF;) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

std::string gzipped(const std::string& text) {
  // compressBound allows for the zlib wrapper, and the extra 32 bytes cover the larger gzip header
  // and trailer. The output therefore fits, and one deflate call with Z_FINISH completes it.
  uLongf size = compressBound(text.size()) + 32;
  std::string out(size, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // gzip wrapper
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = text.size();
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = size;
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

runresult runshippedexample(const tempdir& dir, const std::string& sourcedir, const std::string& example,
                            const std::vector<std::string>& environment) {
  // copy_file throws when the target exists, so a directory can be used for one such run only.
  for (const char* name : {"mokaruTFBS.out", "adviser.out", "mokarulauncher.out"})
    std::filesystem::copy_file(program(name), dir.file(name));
  std::filesystem::create_directories(dir.file("FreqFiles"));
  for (const char* file : {"SC.8.freq", "SC.6.freq"})
    std::filesystem::copy_file(sourcedir + "/FreqFiles/" + file, dir.file(std::string("FreqFiles/") + file));
  std::filesystem::copy_file(sourcedir + "/examples/" + example, dir.file(example));
  // The -u options remove settings inherited from the tester's shell and must come before the
  // assignments. `environment` follows MOKARU_MOTIFS, so a test can override it, as the later
  // assignment wins.
  std::vector<std::string> args{"-u", "MOKARU_CONTROL", "-u", "MOKARU_MATRICES",
                                "-u", "MOKARU_FREQFILES", "MOKARU_MOTIFS=" + sourcedir + "/motifs"};
  args.insert(args.end(), environment.begin(), environment.end());
  args.insert(args.end(), {"./mokarulauncher.out", example, "SC", "medium", "S"});
  return run("/usr/bin/env", args, dir.path());
}

std::string maskelapsed(std::string text) {
  // "Elapsed time : <m> min. <s> sec." becomes "Elapsed time : # min. # sec.".
  static const std::string lead = "Elapsed time : ";
  std::string out;
  // `from` marks the start of the text not yet copied. A lead without the expected figures leaves
  // it alone, so that text is later copied unchanged.
  std::size_t from = 0;
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    std::size_t pos = at + lead.size();
    std::size_t minutes = digitsat(text, pos);
    if (minutes == 0 || text.compare(pos + minutes, 6, " min. ") != 0) continue;
    pos += minutes + 6;
    std::size_t seconds = digitsat(text, pos);
    if (seconds == 0 || text.compare(pos + seconds, 5, " sec.") != 0) continue;
    out.append(text, from, at - from);
    out += "Elapsed time : # min. # sec.";
    from = pos + seconds + 5;
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string undated(std::string text) {
  const std::size_t at = text.find("# run: ");
  // Erases from behind the 7 characters of "# run: " up to the semicolon, which stays. Without a
  // semicolon, everything to the end of the text goes.
  if (at != std::string::npos) text.erase(at + 7, text.find(';', at) - at - 7);
  return text;
}

std::vector<std::map<std::string, std::string>> tablerows(const std::string& text, std::vector<std::string>* comments) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("#", 0) == 0) {
      if (comments) comments->push_back(line);
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    // The first line that is neither empty nor a comment names the columns.
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    // A short row gets empty strings for its missing cells, including an empty last cell, which
    // getline does not deliver. Cells beyond the header are dropped.
    for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = k < cells.size() ? cells[k] : "";
    rows.push_back(row);
  }
  return rows;
}

runresult runlimited(int blocks, const std::string& program, const std::vector<std::string>& args,
                     const tempdir& dir) {
  // The shell receives the program as $0 and its arguments as "$@", so spaces in them survive.
  // exec keeps the limit and replaces the shell, so the status is that of the program.
  std::vector<std::string> shell{"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
                                 program};
  shell.insert(shell.end(), args.begin(), args.end());
  return run("/bin/sh", shell, dir.path());
}

void makeexecutable(const tempdir& dir, const std::string& name, const std::string& script) {
  dir.write(name, script);
  std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
}

// The order is whatever the file system delivers, so sort the names before comparing them with a
// list. A folder that does not exist makes the iterator throw.
std::vector<std::string> namesstarting(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace testsupport
