#include "fastarecords.h"

#include "linereader.h"

namespace mokaru {

void readrecords(std::FILE* f, int count, std::size_t namelength, std::vector<std::string>& names,
                 std::vector<std::string>& texts) {
  names.assign(count, std::string());
  texts.assign(count, std::string());
  std::string line;
  int current = -1;
  while (readline(f, line)) {
    if (line[0] == '>') {
      if (++current >= count) break;
      names[current] = line.substr(0, namelength);
    } else if (current >= 0) {
      texts[current] += line;
    }
  }
}

}  // namespace mokaru
