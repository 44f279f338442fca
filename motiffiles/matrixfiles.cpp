/*
 * Loads a whole matrix file into memory as lines, then hands them to one of two parsers, which
 * append finished matrices to the caller's list. A parser reports trouble as a text, empty when
 * all went well, and the entry point alone turns that text into a message. On such a refusal the
 * list is cut back to its former length, so a file adds all its accepted matrices or none.
 */
#include "matrixfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "inputfile.h"
#include "textutil.h"

namespace motifexport {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// searched.
bool startswith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The four numbers of a matrix row, after `skip` leading words.
bool parserow(const std::string& line, int skip, std::array<double, 4>& row) {
  std::istringstream in(line);
  std::string word;
  for (int k = 0; k < skip; ++k)
    if (!(in >> word)) return false;
  for (double& v : row) {
    if (!(in >> word)) return false;
    char* end = nullptr;
    v = std::strtod(word.c_str(), &end);
    // Written as a negated comparison so that NaN is refused along with negative values; the upper
    // bound also stops infinity.
    if (*end != '\0' || !(v >= 0.0) || v > 1e12) return false;
  }
  return true;
}

std::string secondword(const std::string& line) {
  std::istringstream in(line);
  std::string key, value;
  in >> key >> value;
  return value;
}

// Each reader returns an empty text, or why the file cannot be used.
std::string toowide(const knownmatrix& m, long long columns) {
  return "its matrix " + m.id + " has " + std::to_string(columns) + " columns, more than the " +
         std::to_string(maxcolumns) + " a matrix may have";
}

// The whole number after `key` in a line, -1 without one; clamped, as a
// width past any limit needs no more digits than that.
long long numberafter(const std::string& line, const char* key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  // A key with no digits after it gives 0, while a negative number becomes -1, the same as a
  // missing key.
  const long long v = std::strtoll(line.c_str() + at + std::strlen(key), nullptr, 10);
  return std::clamp(v, -1LL, 1LL << 40);
}

std::string toomany() { return "it holds more than the " + std::to_string(maxmatrices) + " matrices a file may hold"; }

// Gathers one record at a time in m and stores it at "//" or at the end of the lines, so a last
// record needs no terminator. Records without rows are passed over.
std::string readtransfac(const std::vector<std::string>& lines, std::vector<knownmatrix>& out) {
  knownmatrix m;
  bool inrows = false;
  std::size_t read = 0;
  auto keep = [&]() -> std::string {
    if (m.rows.empty()) return "";
    if (static_cast<int>(m.rows.size()) > maxcolumns) return toowide(m, static_cast<long long>(m.rows.size()));
    // Counts this file's matrices only, because out may already hold those of other files.
    if (++read > static_cast<std::size_t>(maxmatrices)) return toomany();
    out.push_back(std::move(m));
    return "";
  };
  for (const std::string& line : lines) {
    if (startswith(line, "//")) {
      if (std::string why = keep(); !why.empty()) return why;
      // keep may have moved m's contents away or skipped it, so each record starts from a fresh
      // one.
      m = knownmatrix{};
      inrows = false;
    } else if (startswith(line, "AC")) {
      m.id = secondword(line);
    } else if (startswith(line, "ID")) {
      m.name = secondword(line);
    } else if (startswith(line, "CC") && line.find("tf_family:") != std::string::npos) {
      m.family = line.substr(line.find("tf_family:") + 10);
    } else if (startswith(line, "CC") && line.find("tf_class:") != std::string::npos) {
      m.tfclass = line.substr(line.find("tf_class:") + 9);
    } else if (startswith(line, "P0") || startswith(line, "PO")) {
      inrows = true;
    } else if (inrows) {
      std::array<double, 4> row;
      if (parserow(line, 1, row)) {
        m.rows.push_back(row);
        if (static_cast<int>(m.rows.size()) > maxcolumns) return toowide(m, static_cast<long long>(m.rows.size()));
      } else {
        // The first line that is not a row, such as "XX" or a blank one, ends the matrix; later
        // numeric lines are ignored until another P0 or PO line.
        inrows = false;
      }
    }
  }
  return keep();
}

// Whether a MEME file's alphabet is DNA's: "ALPHABET= ACGT" (or RNA's
// ACGU), a custom alphabet that says it is DNA- or RNA-like, or none given
// (MEME's default of older files).
std::string memealphabet(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Only lines ahead of the first motif can declare the alphabet.
    if (startswith(line, "MOTIF")) break;
    if (startswith(line, "ALPHABET=")) {
      std::string letters;
      for (char c : line.substr(9))
        if (c != ' ' && c != '\t') letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (letters != "ACGT" && letters != "ACGU") return "its alphabet is " + letters + ", not DNA's ACGT";
    } else if (startswith(line, "ALPHABET ") && line.find("DNA-LIKE") == std::string::npos &&
               line.find("RNA-LIKE") == std::string::npos) {
      return "its alphabet (" + line.substr(9) + ") is not DNA's";
    }
  }
  return "";
}

// How many numbers a line holds, when it holds nothing else.
int numbers(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  int n = 0;
  while (in >> word) {
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0') return -1;
    ++n;
  }
  return n;
}

std::string readmeme(const std::vector<std::string>& lines, std::vector<knownmatrix>& out) {
  if (std::string why = memealphabet(lines); !why.empty()) return why;
  std::size_t read = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!startswith(lines[i], "MOTIF")) continue;
    knownmatrix m;
    std::istringstream in(lines[i]);
    std::string word;
    in >> word >> m.id >> m.name;
    if (m.name.empty()) m.name = m.id;
    std::size_t j = i + 1;
    // Stopping at the next MOTIF line keeps a motif that has no matrix from taking the following
    // motif's.
    while (j < lines.size() && lines[j].find("letter-probability matrix") == std::string::npos &&
           !startswith(lines[j], "MOTIF"))
      ++j;
    if (j >= lines.size() || startswith(lines[j], "MOTIF")) continue;
    const long long letters = numberafter(lines[j], "alength=");
    // A missing alength gives -1 and is let through; the rows themselves are still checked.
    if (letters >= 0 && letters != 4)
      return "its matrix " + m.id + " has " + std::to_string(letters) + " letters, not DNA's four";
    const long long columns = numberafter(lines[j], "w=");
    if (columns > maxcolumns) return toowide(m, columns);
    // Without a usable w= the width is 0, so no row is read and the motif is dropped below.
    const int width = static_cast<int>(std::max(0LL, columns));
    for (++j; j < lines.size() && static_cast<int>(m.rows.size()) < width; ++j) {
      std::array<double, 4> row;
      if (lines[j].find_first_not_of(" \t") == std::string::npos) continue;
      // parserow would quietly take the first four of five numbers, so longer rows have to be
      // caught before it.
      if (const int n = numbers(lines[j]); n > 4) {
        return "its matrix " + m.id + " has rows of " + std::to_string(n) + " numbers, not DNA's four";
      }
      if (!parserow(lines[j], 0, row)) break;
      m.rows.push_back(row);
    }
    // A matrix is kept only with exactly its stated rows: with w= 8 and seven good rows, it is
    // left out and reading goes on to the next motif.
    if (!m.rows.empty() && static_cast<int>(m.rows.size()) == width) {
      if (++read > static_cast<std::size_t>(maxmatrices)) return toomany();
      out.push_back(std::move(m));
    }
  }
  return "";
}

}  // namespace

bool readmatrices(const std::string& path, std::vector<knownmatrix>& out, std::FILE* err) {
  mokaru::inputfile f(path);
  if (!f.ok()) {
    std::fprintf(err, "\nCannot read matrix file %s\n", path.c_str());
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  bool meme = false;
  while (mokaru::readrawline(f, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (startswith(line, "MEME version")) meme = true;
    lines.push_back(line);
  }
  // The loop above also ends on a read error, so this check keeps a file cut short from being
  // parsed as complete.
  if (f.failed()) {
    std::fprintf(err, "\nCannot read matrix file %s: %s\n", path.c_str(), f.failure().c_str());
    return false;
  }
  // Marks where this file's matrices begin, both to undo a partial read and to notice that nothing
  // was added.
  const std::size_t before = out.size();
  const std::string why = meme ? readmeme(lines, out) : readtransfac(lines, out);
  if (!why.empty()) {
    out.resize(before);
    std::fprintf(err, "\nMatrix file %s cannot be used: %s\n", path.c_str(), mokaru::printable(why).c_str());
    return false;
  }
  if (out.size() == before) {
    std::fprintf(err, "\nMatrix file %s holds no TRANSFAC or MEME matrix\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace motifexport
