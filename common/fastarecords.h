// The loading pass shared by the FASTA readers of the suite.
#pragma once
#include <string>
#include <vector>

#include "inputfile.h"

namespace mokaru {

// The most sequences one analysis takes (the motif finder's limit).
constexpr int maxsequences = 5000;

// The records of an open FASTA file one after the other, with the line rule
// of readline (blank lines and leading blanks skipped, a carriage return
// before the line feed taken with it): a record is a header line, kept
// whole (">" included), and the lines up to the next header joined into its
// text. Lines before the first header belong to no record.
class recordreader {
 public:
  explicit recordreader(inputfile& f);
  // Whether the file holds a line; and whether the first is a header line.
  bool holdslines() const { return first_; }
  bool startswithheader() const { return startswithheader_; }
  // The next record; false after the last one (or on a failure of the file:
  // see inputfile::failed).
  bool next(std::string& header, std::string& text);

 private:
  inputfile& f_;
  std::string line_;
  bool pending_ = false;  // line_ holds a line not yet taken
  bool first_ = false, startswithheader_ = false;
};

// Reads the records of an open FASTA file with recordreader:
// each header line is kept whole (">" included), the lines up to the next
// header are joined into its text. Returns the number of header lines the
// file holds; headers and texts keep the first `count` records only (the
// caller compares the two numbers). Each program cuts its own names from
// the headers.
long long readrecords(inputfile& f, int count, std::vector<std::string>& headers,
                      std::vector<std::string>& texts);

// The first word of a header line whose ">" stands at `at`: what follows it
// up to the first blank (space, tab, line end, vertical tab, form feed).
std::string headerword(const std::string& line, std::size_t at);

// The message and status of an input whose reading failed part way (a
// damaged or cut gzip stream, a read error).
int inputdamaged(const std::string& filename, const inputfile& f, std::FILE* err);

}  // namespace mokaru
