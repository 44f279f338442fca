// The exports and the page on hostile input: any FASTA input (names of any
// bytes), known-matrix file and control FASTA, separated in the fuzz data by
// lines "%%". Whatever is accepted gives JSON of valid UTF-8, BED and GFF3
// that keep their formats' rules, and a page where no name stands unescaped.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "exportformats.h"
#include "formatchecks.h"
#include "fuzzinput.h"
#include "motifexport.h"
#include "summarypage.h"

namespace {

// The parts of the data between "\n%%\n" separators (three at most).
std::vector<std::string> parts(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  std::size_t from = 0;
  while (out.size() < 2) {
    const std::size_t at = all.find("\n%%\n", from);
    if (at == std::string::npos) break;
    out.push_back(all.substr(from, at - from + 1));
    from = at + 4;
  }
  out.push_back(all.substr(from));
  while (out.size() < 3) out.push_back("");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;
  const std::vector<std::string> p = parts(data, size);
  const auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  fuzzing::memoryfile input(bytes(p[0]), p[0].size());
  fuzzing::memoryfile matrices(bytes(p[1]), p[1].size());
  fuzzing::memoryfile control(bytes(p[2]), p[2].size());

  oligoscan::seqstore store;
  store.reversed = size % 2;
  if (oligoscan::readseqs(input.path(), store, fuzzing::messages()) != mokaru::proceed) return 0;
  if (store.totseq > 200) return 0;

  // Two advised motifs measured on the input as the adviser measures them.
  std::vector<adviser::motifnode> nodes(2);
  nodes[0].oligo = "ACGTAC";
  nodes[0].errors = 1;
  nodes[1].oligo = "TTGACA";
  nodes[1].errors = 1;
  nodes[1].brothers = {"TGACAA"};
  adviser::advice advised;
  advised.tiers = 1;
  for (adviser::motifnode& n : nodes) {
    n.stats = oligoscan::scanoccs(store, n.oligo, n.errors);
    advised.motifs.push_back(adviser::scanadvised(n, 0, store));
  }
  motifexport::exportsettings settings;
  settings.species = "XX";
  settings.shuffles = 2;
  if (!p[1].empty()) settings.options.matrices = matrices.path();
  if (!p[2].empty()) settings.options.control = control.path();
  motifexport::exportresult result;
  if (!motifexport::analyse(input.path(), store, advised, settings, result, fuzzing::messages())) return 0;
  // The reports name the input by what the user typed: hostile too.
  result.input = store.totseq > 0 ? store.name[0] : "in\"<b>.fa";

  fuzzing::require(formatchecks::badutf8(motifexport::jsonfile(result)).empty(), "JSON is valid UTF-8");
  fuzzing::require(formatchecks::badbed(motifexport::bedfile(result)).empty(), "BED keeps its rules");
  fuzzing::require(formatchecks::badgff(motifexport::gfffile(result)).empty(), "GFF3 keeps its rules");
  // Every name on the page is escaped: the page's markup characters are as
  // many as on the same page made with names of plain letters (each as long
  // as its own, so that the same names are cut). Counting occurrences of a
  // hostile name instead fails on names that meet the markup around them
  // ("0<" in "n0</title>").
  motifexport::exportresult plain = result;
  for (std::string& name : plain.names) name = std::string(name.size(), 'n');
  const std::string page = summary::summarypage(result, "today");
  const std::string reference = summary::summarypage(plain, "today");
  for (const char c : {'<', '>', '"', '\''})
    fuzzing::require(std::count(page.begin(), page.end(), c) == std::count(reference.begin(), reference.end(), c),
                     "no name stands unescaped on the page");
  return 0;
}
