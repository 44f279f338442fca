/*
 * Takes lines from a stdio stream and skips white space before them, so a returned line is never
 * empty.
 */
#include "linereader.h"

#include <cctype>

namespace mokaru {

bool readline(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  do {
    c = std::getc(f);
  } while (c != EOF && std::isspace(c));
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  return true;
}

}  // namespace mokaru
