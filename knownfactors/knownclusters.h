// The known matrices grouped by the site they describe: a file of binding
// profiles holds near-copies (a factor family's members, one factor's
// matrices from several assays), which an answer lists once.
#pragma once
#include <string>
#include <vector>

#include "knownfactors.h"
#include "matrixfiles.h"

namespace motifexport {

struct knowncluster {
  std::vector<int> members;  // indices in the matrix file, in file order; the first founded it
  std::string label;         // "<tf_family> (<class>)" of most members, empty when none says
};

// Two matrices describe one site when their cores (flanks of under half a
// bit trimmed) align at this column similarity or more on either strand,
// over three fifths of the longer core at least.
constexpr double clustersimilarity = 0.8;

// Each matrix, in file order, joins the first cluster whose founder it
// matches, else founds one: every matrix is in exactly one, and
// the same file gives the same clusters. `of` receives each matrix's cluster.
std::vector<knowncluster> clusterknown(const std::vector<knownmatrix>& matrices, std::vector<int>& of);

// A label's short form of a JASPAR class: its parenthesised abbreviation
// ("Basic leucine zipper factors (bZIP)" gives "bZIP"), else the class.
std::string shortclass(const std::string& tfclass);

}  // namespace motifexport
