#include "motiflist.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "inputfile.h"
#include "listsort.h"
#include "status.h"

namespace adviser {

namespace {

// An int as "%d" reads it (white space, sign, digits), with the range checked.
bool readint(const char*& at, int& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(at, &end, 10);
  if (end == at || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  at = end;
  return true;
}

void skipspace(const char*& at) {
  while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at))) ++at;
}

// One line "%d) %s %f %d": rank, oligo, score and mismatches. A rank or a
// mismatch number outside the int range, or a score that is not a finite
// float, makes the line fail.
bool parsemotifline(const std::string& line, int& rank, std::string& oligo, float& score,
                    int& errors) {
  const char* at = line.c_str();
  if (!readint(at, rank) || *at != ')') return false;
  ++at;
  skipspace(at);
  const char* word = at;
  while (*at != '\0' && !std::isspace(static_cast<unsigned char>(*at))) ++at;
  if (at == word) return false;
  oligo.assign(word, at);
  char* end = nullptr;
  errno = 0;
  score = std::strtof(at, &end);
  if (end == at || !std::isfinite(score)) return false;
  at = end;
  return readint(at, errors);
}

// Adds one parsed motif to its list, or merges it into the record already
// holding its oligo.
void addmotif(motiflists& lists, int rank, const std::string& oligo, float score, int errors) {
  const int k = (static_cast<int>(oligo.size()) - 6) / 2;
  for (motifnode* m = lists.head[k].next; m->score > duplicatelimit; m = m->next) {
    if (m->oligo != oligo) continue;
    // The stored rank stays; the score and mismatches follow a later-ranked
    // line, or an equally ranked one with a higher score.
    if (rank > m->rank || (rank == m->rank && score > m->score)) {
      m->score = score;
      m->errors = errors;
    }
    return;
  }
  motifnode& n = lists.pool.emplace_back();
  n.rank = rank;
  n.oligo = oligo;
  n.score = score;
  n.errors = errors;
  n.next = lists.head[k].next;
  lists.head[k].next = &n;
  ++lists.count[k];
}

}  // namespace

int readmotiflist(const std::string& path, motiflists& lists, std::FILE* err) {
  mokaru::inputfile f(path);
  if (!f.ok()) {
    return mokaru::fail(err, "\nCannot open the motif list %s\n", path.c_str());
  }
  std::string line, word;
  while (mokaru::readline(f, line)) {
    ++lists.linesseen;
    int rank = 0, errors = 0;
    float score = 0.0f;
    if (!parsemotifline(line, rank, word, score, errors)) {
      std::fprintf(err, "\nSkipping line %ld of %s: not a motif line\n", lists.linesseen,
                   path.c_str());
      continue;
    }
    if (word.size() < 6 || word.size() > 13) {
      std::fprintf(err, "\nSkipping line %ld of %s: an oligo of %zu letters (6 to 13 expected)\n",
                   lists.linesseen, path.c_str(), word.size());
      continue;
    }
    addmotif(lists, rank, word, score, errors);
  }
  if (f.failed()) {
    return mokaru::fail(err, "\nCannot read the motif list %s: %s\n", path.c_str(), f.failure().c_str());
  }
  for (int k = 0; k < 4; ++k)
    if (lists.count[k] >= 1)
      lists.head[k].next = mokaru::mergesrt(lists.head[k].next, lists.count[k], &lists.endpat);
  return mokaru::proceed;
}

}  // namespace adviser
