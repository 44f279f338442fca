/*
 * Splits a FASTA file into records by reading one line ahead. The constructor takes the first
 * line, and next stops on the header that starts the following record and keeps it for the next
 * call, so the file must not be read elsewhere in between.
 */
#include "fastarecords.h"
#include "status.h"

#include <cstdio>

namespace mokaru {

recordreader::recordreader(inputfile& f) : f_(f) {
  pending_ = first_ = readline(f_, line_);
  startswithheader_ = first_ && line_[0] == '>';
}

bool recordreader::next(std::string& header, std::string& text) {
  while (pending_ && line_[0] != '>') pending_ = readline(f_, line_);
  if (!pending_) return false;
  header.swap(line_);
  text.clear();
  while ((pending_ = readline(f_, line_)) && line_[0] != '>') text += line_;
  return true;
}

long long readrecords(inputfile& f, int count, std::vector<std::string>& headers,
                      std::vector<std::string>& texts) {
  headers.assign(count, std::string());
  texts.assign(count, std::string());
  recordreader records(f);
  std::string header, text;
  long long found = 0;
  for (; records.next(header, text); ++found)
    if (found < count) {
      // Records past count are still read and counted, but their text is dropped.
      headers[found].swap(header);
      texts[found].swap(text);
    }
  return found;
}

std::string headerword(const std::string& line, std::size_t at) {
  // For ">SC1 x" with at 0, end is 4 and the word is the 3 characters "SC1".
  const std::size_t end = line.find_first_of(" \t\r\n\v\f", at + 1);
  return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

int inputdamaged(const std::string& filename, const inputfile& f, std::FILE* err) {
  return mokaru::fail(err, "\nCannot read input file %s: %s\n", filename.c_str(), f.failure().c_str());
}

}  // namespace mokaru
