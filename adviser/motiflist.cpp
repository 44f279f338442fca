#include "motiflist.h"

#include <vector>

#include "linereader.h"
#include "listsort.h"

namespace adviser {

namespace {

// Adds one parsed motif to its list, or merges it into the record already
// holding its oligo.
void addmotif(motiflists& lists, int rank, const std::string& oligo, float score, int errors) {
  const int k = (static_cast<int>(oligo.size()) - 6) / 2;
  for (motifnode* m = lists.head[k].next; m->score > -1111.0f; m = m->next) {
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
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    std::fprintf(err, "\nCannot open the motif list %s\n", path.c_str());
    return 1;
  }
  std::string line;
  std::vector<char> oligo;
  while (mokaru::readline(f, line)) {
    ++lists.linesseen;
    int rank = 0, errors = 0;
    float score = 0.0f;
    oligo.assign(line.size() + 1, '\0');
    if (std::sscanf(line.c_str(), "%d) %s %f %d", &rank, oligo.data(), &score, &errors) != 4) {
      std::fprintf(err, "\nSkipping line %ld of %s: not a motif line\n", lists.linesseen,
                   path.c_str());
      continue;
    }
    const std::string word(oligo.data());
    if (word.size() < 6 || word.size() > 13) {
      std::fprintf(err, "\nSkipping line %ld of %s: an oligo of %zu letters (6 to 13 expected)\n",
                   lists.linesseen, path.c_str(), word.size());
      continue;
    }
    addmotif(lists, rank, word, score, errors);
  }
  std::fclose(f);
  for (int k = 0; k < 4; ++k)
    if (lists.count[k] >= 1)
      lists.head[k].next = mokaru::mergesrt(lists.head[k].next, lists.count[k], &lists.endpat);
  return proceed;
}

}  // namespace adviser
