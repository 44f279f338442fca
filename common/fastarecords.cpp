#include "fastarecords.h"
#include "status.h"

#include <cstdio>

namespace mokaru {

long long readrecords(inputfile& f, int count, std::size_t namelength,
                      std::vector<std::string>& names, std::vector<std::string>& texts) {
  names.assign(count, std::string());
  texts.assign(count, std::string());
  std::string line;
  long long current = -1;
  while (readline(f, line)) {
    if (line[0] == '>') {
      if (++current < count) names[current] = line.substr(0, namelength);
    } else if (current >= 0 && current < count) {
      texts[current] += line;
    }
  }
  return current + 1;
}

std::string headerword(const std::string& line, std::size_t at) {
  const std::size_t end = line.find_first_of(" \t\r\n\v\f", at + 1);
  return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

int inputchanged(const std::string& filename, std::FILE* err) {
  return mokaru::fail(err, "\nInput file %s changed while it was read\n", filename.c_str());
}

int inputdamaged(const std::string& filename, const inputfile& f, std::FILE* err) {
  return mokaru::fail(err, "\nCannot read input file %s: %s\n", filename.c_str(), f.failure().c_str());
}

}  // namespace mokaru
