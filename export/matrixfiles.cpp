/*
 * Loads a whole matrix file into memory, settles its format from the lines, then hands them to one
 * of two line parsers that append the matrices found to the caller's vector. Both parsers share
 * the number check for rows and leave out a matrix without rows. Parsing starts only after the
 * read has succeeded, so a read failure leaves the vector as it was.
 */
#include "matrixfiles.h"

#include <cstdlib>
#include <sstream>

#include "inputfile.h"

namespace motifexport {

namespace {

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
    // Trailing text such as "0.3x" is refused. The negated comparison also refuses NaN, which `v <
    // 0.0` would let through, and the upper bound refuses infinity.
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

void readtransfac(const std::vector<std::string>& lines, std::vector<knownmatrix>& out) {
  knownmatrix m;
  bool inrows = false;
  for (const std::string& line : lines) {
    if (startswith(line, "//")) {
      if (!m.rows.empty()) out.push_back(m);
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
      // The row's first word, its position label, is skipped. The first line that doesn't parse
      // ends the rows until another P0 line.
      if (parserow(line, 1, row)) m.rows.push_back(row);
      else inrows = false;
    }
  }
  // A last record without a closing "//" is still kept.
  if (!m.rows.empty()) out.push_back(m);
}

void readmeme(const std::vector<std::string>& lines, std::vector<knownmatrix>& out) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!startswith(lines[i], "MOTIF")) continue;
    knownmatrix m;
    std::istringstream in(lines[i]);
    std::string word;
    in >> word >> m.id >> m.name;
    if (m.name.empty()) m.name = m.id;
    std::size_t j = i + 1;
    // Stopping at the next MOTIF keeps a motif without a matrix from taking its neighbour's.
    while (j < lines.size() && lines[j].find("letter-probability matrix") == std::string::npos &&
           !startswith(lines[j], "MOTIF"))
      ++j;
    if (j >= lines.size() || startswith(lines[j], "MOTIF")) continue;
    int width = 0;
    const std::size_t w = lines[j].find("w=");
    // atoi skips blanks, so "w= 8" gives 8. Without "w=" the width stays 0, no row is read and the
    // motif is dropped.
    if (w != std::string::npos) width = std::atoi(lines[j].c_str() + w + 2);
    for (++j; j < lines.size() && static_cast<int>(m.rows.size()) < width; ++j) {
      std::array<double, 4> row;
      if (lines[j].find_first_not_of(" \t") == std::string::npos) continue;
      if (!parserow(lines[j], 0, row)) break;
      m.rows.push_back(row);
    }
    // A matrix cut short, say 6 rows for w= 8, is dropped whole.
    if (!m.rows.empty() && static_cast<int>(m.rows.size()) == width) out.push_back(m);
  }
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
  if (f.failed()) {
    std::fprintf(err, "\nCannot read matrix file %s: %s\n", path.c_str(), f.failure().c_str());
    return false;
  }
  // The vector may already hold matrices from earlier files, so success means growth, not being
  // non-empty.
  const std::size_t before = out.size();
  if (meme) readmeme(lines, out);
  else readtransfac(lines, out);
  if (out.size() == before) {
    std::fprintf(err, "\nMatrix file %s holds no TRANSFAC or MEME matrix\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace motifexport
