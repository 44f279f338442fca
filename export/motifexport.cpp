#include "motifexport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "analysisfiles.h"
#include "backgrounds.h"
#include "exportformats.h"
#include "fastarecords.h"
#include "freqfile.h"
#include "inputfile.h"
#include "occscan.h"
#include "outputfile.h"
#include "paths.h"
#include "significance.h"
#include "textutil.h"
#include "threads.h"

namespace motifexport {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The JASPAR taxonomic groups of a species code: fungi for yeast, insects
// for the fly, nematodes for the worm, every group otherwise.
std::vector<std::string> groupsof(const std::string& code) {
  if (code == "SC") return {"fungi"};
  if (code == "DM") return {"insects"};
  if (code == "CE") return {"nematodes"};
  return {std::begin(mokaru::jaspargroups), std::end(mokaru::jaspargroups)};
}

// Letter frequencies from the 6-mer file of `code` in `folder`: every count
// adds to the six letters of its oligo.
bool backgroundletters(const std::string& folder, const std::string& code, std::array<double, 4>& letters,
                       std::string& source) {
  if (code.empty()) return false;
  const std::string path = folder + code + ".6.freq";
  std::vector<double> counts;
  long long records = 0;
  if (!mokaru::readfreqfile(path, 4096, counts, records).ok()) return false;
  std::array<double, 4> sum{};
  for (long record = 0; record < 4096; ++record)
    for (int k = 0; k < 6; ++k) sum[(record >> (2 * k)) & 3] += counts[record];
  const double total = sum[0] + sum[1] + sum[2] + sum[3];
  if (!(total > 0)) return false;
  for (int b = 0; b < 4; ++b) letters[b] = sum[b] / total;
  source = code + ".6.freq";
  return true;
}

// Letter frequencies of the input itself, both strands when searched.
std::array<double, 4> inputletters(const adviser::seqstore& store) {
  std::array<double, 4> sum{};
  for (int i = 0; i < store.totseq; ++i)
    for (char c : store.sequence[i]) {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const int b = l == 'a' ? 0 : l == 'c' ? 1 : l == 'g' ? 2 : l == 't' ? 3 : -1;
      if (b >= 0) sum[b] += 1;
    }
  const double total = sum[0] + sum[1] + sum[2] + sum[3];
  for (double& v : sum) v = total > 0 ? v / total : 0.25;
  return sum;
}

// The first word of every header line, as BED and GFF name sequences.
std::vector<std::string> headerwords(const std::string& input, const adviser::seqstore& store) {
  std::vector<std::string> words;
  mokaru::inputfile f(input);
  std::string line;
  while (f.ok() && mokaru::readrawline(f, line)) {
    const std::size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos || line[first] != '>') continue;
    const std::string word = mokaru::headerword(line, first);
    words.push_back(word.empty() ? "sequence" + std::to_string(words.size() + 1) : word);
  }
  if (static_cast<int>(words.size()) == store.totseq) return words;
  words.clear();  // read otherwise than the store: fall back to its names
  for (int i = 0; i < store.totseq; ++i) {
    std::string n = store.name[i].substr(store.name[i].find('>') + 1);
    n = n.substr(0, n.find_first_of(" \t"));
    words.push_back(n.empty() ? "sequence" + std::to_string(i + 1) : n);
  }
  return words;
}

}  // namespace

profile motifprofile(const advisedmotif& m) {
  profile p;
  for (const auto& row : m.counts) {
    std::array<double, 4> column;
    for (int b = 0; b < 4; ++b) column[b] = m.total > 0 ? static_cast<double>(row[b]) / m.total : 0.25;
    p.push_back(column);
  }
  return p;
}

exportsettings settingsfromenvironment(const std::string& self) {
  exportsettings s;
  s.species = environment("MOKARU_SPECIES");
  s.analysis = environment("MOKARU_ANALYSIS");
  s.control = environment("MOKARU_CONTROL");
  s.matrices = environment("MOKARU_MATRICES");
  s.matrixdir = environment("MOKARU_MOTIFS");
  s.taxa = environment("MOKARU_TAXON");
  s.subset = environment("MOKARU_SUBSET");
  s.command = environment("MOKARU_COMMAND");
  if (s.matrixdir.empty()) {
    const fs::path dir = fs::path(self).parent_path();
    for (const fs::path& candidate : {dir / "motifs", dir / "../../share/mokaru/motifs"}) {
      std::error_code ec;
      if (fs::is_directory(candidate, ec)) {
        s.matrixdir = candidate.string();
        break;
      }
    }
  }
  return s;
}

bool analyse(const std::string& input, const adviser::seqstore& store,
             const std::vector<const adviser::motifnode*>& advised, const exportsettings& settings,
             exportresult& result, std::FILE* err) {
  result.input = input;
  result.species = settings.species;
  result.bothstrands = store.reversed != 0;
  result.names = headerwords(input, store);
  result.lengths = store.lens;
  result.analysis = settings.analysis;
  result.subset = settings.subset;
  result.command = settings.command;
  result.date = mokaru::utcnow();
  // The species' background, looked up once: the folder it comes from and
  // its letter frequencies.
  const std::string code = mokaru::uppercase(settings.species);
  const std::string folder = mokaru::backgrounddir(code);
  if (!code.empty() && code.find('/') == std::string::npos && mokaru::holdsbackground(folder, code))
    result.backgroundfolder = folder;
  if (!backgroundletters(folder, code, result.letters, result.lettersource)) {
    result.letters = inputletters(store);
    result.lettersource = "the input sequences";
  }

  adviser::seqstore control;
  if (!settings.control.empty()) {
    // Read as one strand; with both, the scans make the reverse complements.
    control.reversed = 0;
    if (adviser::measureseqs(settings.control, control, err) != adviser::proceed ||
        adviser::loadseqs(settings.control, control, err) != adviser::proceed) {
      std::fprintf(err, "\nThe control file %s cannot be used\n", settings.control.c_str());
      return false;
    }
    result.control = "the sequences of " + settings.control;
    control.reversed = store.reversed;
    control.forwardonly = true;
  } else {
    control = shuffledcontrol(store, settings.shuffles, settings.seed);
    result.control = std::to_string(settings.shuffles) +
                     " dinucleotide-preserving shuffles of each input sequence, pooled (seed " +
                     std::to_string(settings.seed) + ")";
  }
  result.controlsequences = control.totseq;

  std::vector<knownmatrix> matrices;
  if (!settings.matrices.empty()) {
    if (!readmatrices(settings.matrices, matrices, err)) return false;
    result.matrixsource = settings.matrices;
  } else if (!settings.matrixdir.empty()) {
    std::vector<std::string> groups;
    std::istringstream named(settings.taxa);
    for (std::string g; std::getline(named, g, ',');)
      if (!g.empty()) groups.push_back(g);
    if (groups.empty()) groups = groupsof(code);
    for (const std::string& group : groups) {
      if (group.find('/') != std::string::npos) continue;  // a group is a name, not a path
      const std::string path = settings.matrixdir + "/JASPAR2024_CORE_nonredundant/JASPAR2024_CORE_" +
                               group + "_non-redundant_pfms_transfac.txt";
      if (mokaru::isfile(path) && readmatrices(path, matrices, err))
        result.matrixsource += (result.matrixsource.empty() ? "JASPAR 2024 CORE non-redundant: " : ", ") + group;
    }
  }
  if (result.matrixsource.empty()) result.matrixsource = "none found";
  const std::vector<knownprofile> known = knownprofiles(matrices);  // once, for every motif

  // Each motif's sites, control count and matches depend on it alone: the
  // motifs are measured on several threads, each into its own slot.
  const int tested = static_cast<int>(advised.size());
  result.motifs.assign(tested, advisedmotif{});
  mokaru::parallelfor(tested, mokaru::threadcount(), [&](int k) {
    const adviser::motifnode& m = *advised[k];
    advisedmotif a;
    a.consensus = m.oligo;
    a.errors = m.errors;
    a.score = m.score;
    a.rank = m.rank;
    a.linked.assign(m.brothers.begin(), m.brothers.end());
    a.counts = m.stats.counts;
    a.total = m.stats.total;
    a.advice = k + 1;
    std::vector<char> holds(store.totseq, 0);
    // A sequence's forward sites come first, in increasing position; a
    // palindromic site, found again on the reverse strand at the same place,
    // is listed once, for the forward strand.
    std::size_t forwardbegin = 0, forwardend = 0;
    adviser::scanbest(
        store, m.oligo, m.stats, [](double percentage) { return percentage > 85.0; },
        [&](const adviser::occurrence& o) {
          if (o.strong) holds[o.sequence] = 1;
          if (o.reverse) {
            const auto first = a.sites.begin() + static_cast<std::ptrdiff_t>(forwardbegin);
            const auto last = a.sites.begin() + static_cast<std::ptrdiff_t>(forwardend);
            const auto at = std::lower_bound(first, last, o.position,
                                             [](const site& s, int position) { return s.position < position; });
            if (at != last && at->position == o.position) return;
          }
          a.sites.push_back({o.sequence, o.position, o.reverse, o.percentage, o.strong});
          if (!o.reverse) forwardend = a.sites.size();
        },
        [&](int) { forwardbegin = forwardend = a.sites.size(); });
    a.strong = static_cast<int>(std::count(holds.begin(), holds.end(), 1));
    a.controlstrong = strongsequences(control, m.oligo, m.errors);
    a.pvalue = fisherpvalue(a.strong, store.totseq, a.controlstrong, control.totseq);
    a.evalue = a.pvalue * tested;
    if (!known.empty()) a.matches = knownmatches(motifprofile(a), known, 3, 1000, settings.seed);
    result.motifs[k] = std::move(a);
  });
  std::stable_sort(result.motifs.begin(), result.motifs.end(),
                   [](const advisedmotif& x, const advisedmotif& y) { return x.evalue < y.evalue; });
  for (std::size_t k = 0; k < result.motifs.size(); ++k) result.motifs[k].erank = static_cast<int>(k + 1);
  return true;
}

bool writeexports(const exportresult& result, std::FILE* err) {
  const std::pair<std::string, std::string> files[] = {
      {".meme", memefile(result)},        {".transfac", transfacfile(result)},
      {".sites.bed", bedfile(result)},    {".sites.gff", gfffile(result)},
      {".motifs.tsv", tsvfile(result)},   {".motifs.json", jsonfile(result)},
  };
  for (const auto& [suffix, text] : files) {
    if (!mokaru::writewhole(result.input + suffix, text, err)) {
      removeexports(result.input);  // none of a half-written set stays
      return false;
    }
  }
  return true;
}

void removeexports(const std::string& input) {
  for (const char* suffix : mokaru::exportsuffixes) std::remove((input + suffix).c_str());
}

}  // namespace motifexport
