/*
 * Reads, writes and condenses tables of oligo counts in which a record's position stands for its
 * oligo code. readcounts does the parsing and gives back the reason for a refusal as text; an
 * empty text also comes with absent set, so both are needed to know the outcome, as in
 * freqread::ok. counts and total can be partly filled when a file is refused.
 */
#include "freqfile.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "alphabet.h"
#include "inputfile.h"

namespace mokaru {

namespace {

// Why the file cannot serve as a background, empty when it can.
std::string readcounts(const std::string& path, std::size_t records, std::vector<double>& counts,
                       long long& total, bool& absent) {
  struct stat st {};
  absent = stat(path.c_str(), &st) != 0;
  if (absent) return "";
  // Opening a FIFO could wait for a writer without end, hence the look at the type first.
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  inputfile f(path);
  absent = !f.ok();
  if (absent) return "";
  counts.assign(records, 0.0);
  total = 0;
  const std::size_t limit = records * freqrecordbytes;
  std::size_t bytes = 0;
  std::size_t record = 0;
  std::string token;
  // The read past the limit gives -1 without touching the file, which ends the loops as the end of
  // the file would, and leaves bytes above limit for the checks below.
  auto next = [&] { return ++bytes > limit ? -1 : f.get(); };
  int c = next();
  auto skipblanks = [&] {
    while (c != -1 && std::isspace(c)) c = next();
  };
  auto readtoken = [&] {
    token.clear();
    while (c != -1 && !std::isspace(c) && token.size() <= freqrecordbytes) {
      token.push_back(static_cast<char>(c));
      c = next();
    }
  };
  auto toolarge = [&] {
    return "it holds more than " + std::to_string(limit) + " bytes, more than a table of " +
           std::to_string(records) + " records takes";
  };
  for (;;) {
    skipblanks();
    if (c == -1) break;
    readtoken();  // the oligo; its position, not its text, names the entry
    skipblanks();
    readtoken();
    // Comes before the token is judged, since a number cut off at the limit could pass for a whole
    // one.
    if (bytes > limit) return toolarge();
    if (token.empty()) return "record " + std::to_string(record + 1) + " has no count";
    std::size_t k = token[0] == '+' ? 1 : 0;
    std::int64_t count = 0;
    bool valid = k < token.size();
    for (; valid && k < token.size(); ++k) {
      if (token[k] < '0' || token[k] > '9') {
        valid = false;
      } else {
        count = count * 10 + (token[k] - '0');
        // Tested at each digit, so count stays far inside 64 bits however long the token is:
        // 2147483647 passes, 2147483648 does not.
        if (count > INT_MAX) valid = false;
      }
    }
    if (!valid)
      return "the count \"" + token + "\" of record " + std::to_string(record + 1) +
             " is not a non-negative integer below 2147483648";
    if (record >= records) return "it holds more than " + std::to_string(records) + " records";
    if (count == 0) return "the count of record " + std::to_string(record + 1) + " is 0";
    counts[record++] = static_cast<double>(count);
    total += count;
  }
  if (bytes > limit) return toolarge();
  // A failed read also ends the loop with -1; asked before the record count, it is reported as
  // itself and not as a short table.
  if (f.failed()) return f.failure();
  if (record < records)
    return "it holds " + std::to_string(record) + " records where " + std::to_string(records) +
           " are needed";
  return "";
}

}  // namespace

freqread readfreqfile(const std::string& path, std::size_t records, std::vector<double>& counts,
                      long long& total) {
  freqread r;
  r.why = readcounts(path, records, counts, total, r.absent);
  return r;
}

std::string freqfiletext(const std::vector<std::uint64_t>& counts, int length, std::uint64_t added) {
  std::string out;
  out.reserve(counts.size() * static_cast<std::size_t>(length + 8));
  char number[32];
  for (std::size_t code = 0; code < counts.size(); ++code) {
    std::snprintf(number, sizeof number, " %llu\n", static_cast<unsigned long long>(counts[code] + added));
    out += packedletters(code, length);
    out += number;
  }
  return out;
}

bool lettersfromsixmers(const std::vector<double>& counts, std::array<double, 4>& letters) {
  if (counts.size() < 4096) return false;
  std::array<double, 4> sum{};
  // Two bits a letter, lowest pair first: record 27 is 00 00 00 01 10 11, so its count goes once
  // to T, G and C and three times to A.
  for (long record = 0; record < 4096; ++record)
    for (int k = 0; k < 6; ++k) sum[(record >> (2 * k)) & 3] += counts[record];
  const double total = sum[0] + sum[1] + sum[2] + sum[3];
  if (!(total > 0)) return false;
  for (int b = 0; b < 4; ++b) letters[b] = sum[b] / total;
  return true;
}

}  // namespace mokaru
