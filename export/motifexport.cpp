#include "motifexport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <fstream>
#include <sstream>

#include "alphabet.h"
#include "analysisfiles.h"
#include "backgrounds.h"
#include "exportformats.h"
#include "fastarecords.h"
#include "freqfile.h"
#include "largetables.h"
#include "occscan.h"
#include "outputfile.h"
#include "paths.h"
#include "settings.h"
#include "motifscan.h"
#include "significance.h"
#include "textutil.h"
#include "threads.h"

namespace motifexport {

namespace fs = std::filesystem;

namespace {

// The JASPAR taxonomic groups of a species code: fungi for yeast, insects
// for the fly, nematodes for the worm, every group otherwise.
std::vector<std::string> groupsof(const std::string& code) {
  if (code == "SC") return {"fungi"};
  if (code == "DM") return {"insects"};
  if (code == "CE") return {"nematodes"};
  return {std::begin(mokaru::jaspargroups), std::end(mokaru::jaspargroups)};
}

// The 6-mer counts of `code`'s background in `folder`, false when there
// are none to use.
bool sixmercounts(const std::string& folder, const std::string& code, std::vector<double>& counts) {
  if (code.empty()) return false;
  long long records = 0;
  return mokaru::readfreqfile(folder + code + ".6.freq", 4096, counts, records).ok();
}

// Letter frequencies of the input itself, both strands when searched.
std::array<double, 4> inputletters(const oligoscan::seqstore& store) {
  std::array<double, 4> sum{};
  for (int i = 0; i < store.totseq; ++i)
    for (char c : store.sequence[i]) {
      const int b = mokaru::basecode(c);
      if (b != mokaru::otherbase) sum[b] += 1;
    }
  const double total = sum[0] + sum[1] + sum[2] + sum[3];
  for (double& v : sum) v = total > 0 ? v / total : 0.25;
  return sum;
}

// A FASTA file read as one strand, in half the memory: with `reversed` the
// scans make the reverse complements. False after the reader's message.
bool loadforward(const std::string& path, int reversed, oligoscan::seqstore& s, std::FILE* err) {
  s.reversed = 0;
  if (oligoscan::readseqs(path, s, err) != mokaru::proceed) return false;
  s.reversed = reversed;
  s.forwardonly = true;
  return true;
}

// The first word of every header line, as BED and GFF name sequences.
std::vector<std::string> headerwords(const oligoscan::seqstore& store) {
  std::vector<std::string> words;
  for (int i = 0; i < store.totseq; ++i) {
    const std::string word = mokaru::headerword(store.header[i], 0);
    words.push_back(word.empty() ? "sequence" + std::to_string(i + 1) : word);
  }
  return words;
}


// Whether x's E-value is below y's; E-values that underflow to the same
// double are told apart by their logarithms.
template <class Value>
bool lowerevalue(const Value& x, const Value& y) {
  if (x.evalue != y.evalue) return x.evalue < y.evalue;
  return x.log10e < y.log10e;
}

// E-values over the rows tested (p-value x rows), then the rows by E-value
// (equal ones keep their order).
template <class Row>
void rankbyevalue(std::vector<Row>& rows) {
  const double tested = static_cast<double>(rows.size());
  for (Row& r : rows) {
    r.evalue = r.pvalue * tested;
    r.log10e = r.log10p + std::log10(tested);
  }
  std::stable_sort(rows.begin(), rows.end(), lowerevalue<Row>);
}

// The forward strand of every sequence of a store.
std::vector<std::string_view> forwardtexts(const oligoscan::seqstore& store) {
  std::vector<std::string_view> texts;
  for (int i = 0; i < store.totseq; ++i)
    texts.emplace_back(store.sequence[i].data(), static_cast<std::size_t>(store.lens[i]));
  return texts;
}

// A dyad hit's match, as the oligo sites' percentage: the share of the
// pair's letters it agrees with.
double dyadmatch(const dyads::dyadkey& d, int mismatches) {
  return 100.0 * (2 * d.word - mismatches) / (2 * d.word);
}

// Sites of one sequence, as [from, to) on the forward strand.
using spans = std::vector<std::vector<std::pair<int, int>>>;

// Whether most of `hits` (at least half) overlap a span already taken by
// half the shorter of the two or more; with `ownwidth`, by half the hit's own
// width (an oligo's site takes a dyad's only when it spans most of it).
bool mostlytaken(const std::vector<dyads::dyadhit>& hits, int width, const spans& taken, bool ownwidth) {
  if (hits.empty()) return true;
  std::size_t covered = 0;
  for (const dyads::dyadhit& h : hits) {
    const int from = h.position - 1, to = from + width;
    for (const auto& [a, b] : taken[h.sequence])
      if (std::min(to, b) - std::max(from, a) >= ((ownwidth ? width : std::min(width, b - a)) + 1) / 2) {
        ++covered;
        break;
      }
  }
  return 2 * covered >= hits.size();
}

// A dyad as an advised motif: its hits on the input become its sites and
// count matrix (read on their strand), its strong sites in the control
// give its Fisher test.
advisedmotif dyadmotif(const dyads::dyadscore& score, int rank, int mismatches, bool bothstrands,
                       const oligoscan::seqstore& store, const std::vector<dyads::dyadhit>& hits,
                       const std::vector<std::string_view>& control, int controlsequences) {
  const dyads::dyadkey& d = score.key;
  advisedmotif a;
  a.dyad = true;
  a.background = score;
  a.consensus = dyads::pattern(d);
  a.errors = mismatches;
  a.score = static_cast<float>(-score.log10e);
  a.rank = rank;
  const int width = static_cast<int>(a.consensus.size());
  a.counts.assign(width, {0, 0, 0, 0});
  std::vector<char> holds(store.totseq, 0);
  for (const dyads::dyadhit& h : hits) {
    const std::string& t = store.sequence[h.sequence];
    for (int j = 0; j < width; ++j) {
      const int at = h.reverse ? h.position - 1 + width - 1 - j : h.position - 1 + j;
      const int b = mokaru::basecode(t[at]);
      if (b != mokaru::otherbase) ++a.counts[j][h.reverse ? 3 - b : b];
    }
    const double match = dyadmatch(d, h.mismatches);
    a.sites.push_back({h.sequence, h.position, h.reverse, match, match >= oligoscan::strongmatch});
    if (match >= oligoscan::strongmatch) holds[h.sequence] = 1;
  }
  a.total = static_cast<int>(hits.size());
  // The spacer's letters are free: its columns hold equal counts.
  const int quarter = std::max(1, (a.total + 2) / 4);
  for (int j = d.word; j < d.word + d.spacer; ++j) a.counts[j] = {quarter, quarter, quarter, quarter};
  a.strong = static_cast<int>(std::count(holds.begin(), holds.end(), 1));
  std::vector<char> controlholds(control.size(), 0);
  for (const dyads::dyadhit& h : dyads::finddyad(control, d, mismatches, bothstrands))
    if (dyadmatch(d, h.mismatches) >= oligoscan::strongmatch) controlholds[h.sequence] = 1;
  a.controlstrong = static_cast<int>(std::count(controlholds.begin(), controlholds.end(), 1));
  a.pvalue = fisherpvalue(a.strong, store.totseq, a.controlstrong, controlsequences);
  a.log10p = log10fisherpvalue(a.strong, store.totseq, a.controlstrong, controlsequences);
  return a;
}


// The families and the models their matrices were refined as, one for one.
struct refinedfamilies {
  std::vector<motiffamily> families;
  std::vector<zoopsmodel> models;
};

// How a refinement starts: the share of sequences its seed holds, as the
// model's prior of a site.
double siteshare(int strong, int sequences) {
  return std::clamp(static_cast<double>(strong) / std::max(1, sequences), 0.05, 0.95);
}

// Each group refined from its best member; a member whose own matrix no
// longer matches the refined one (a site the adviser linked, or one the
// seed's matrix drifted away from) leaves, and those that left are grouped
// again into families of their own, refined in turn.
refinedfamilies refinegroups(std::vector<std::vector<int>> groups, const std::vector<advisedmotif>& motifs,
                             const std::vector<codedsequence>& coded, const markovchain& chain, bool both,
                             const emsettings& em) {
  refinedfamilies out;
  const int N = static_cast<int>(coded.size());
  for (std::size_t f = 0; f < groups.size(); ++f) {
    const advisedmotif& best = motifs[groups[f].front()];
    emsettings own = em;
    if (best.dyad) {
      own.uniformfrom = best.background.key.word;
      own.uniformcount = best.background.key.spacer;
    }
    const zoopsmodel model = refine(best.counts, coded, chain, both, siteshare(best.strong, N), own);
    std::vector<int> kept{groups[f].front()}, left;
    for (std::size_t k = 1; k < groups[f].size(); ++k) {
      const advisedmotif& m = motifs[groups[f][k]];
      const bool matches = m.dyad || best.dyad || bestalignment(motifprofile(m), model.theta).similarity >= familysimilarity;
      (matches ? kept : left).push_back(groups[f][k]);
    }
    if (!left.empty()) {
      std::vector<advisedmotif> those;
      for (int k : left) those.push_back(motifs[k]);
      for (const std::vector<int>& g : groupfamilies(those)) {
        std::vector<int> mapped;
        for (int k : g) mapped.push_back(left[k]);
        groups.push_back(std::move(mapped));
      }
    }
    motiffamily family;
    family.members = kept;
    family.refined = model.theta;
    out.families.push_back(std::move(family));
    out.models.push_back(model);
  }
  return out;
}

// Families whose refined matrices overlap at an offset (six columns or
// more, on either strand) are two halves of one site: the later joins the
// earlier, whose matrix is refitted from both, widened over the two.
refinedfamilies joinoverlaps(refinedfamilies r, const std::vector<advisedmotif>& motifs,
                             const std::vector<codedsequence>& coded, const markovchain& chain, bool both,
                             const emsettings& em) {
  refinedfamilies joined;
  const int N = static_cast<int>(coded.size());
  for (std::size_t f = 0; f < r.families.size(); ++f) {
    const advisedmotif& seed = motifs[r.families[f].members.front()];
    int into = -1;
    overlap found;
    for (std::size_t g = 0; g < joined.families.size() && into < 0; ++g) {
      if (seed.dyad || motifs[joined.families[g].members.front()].dyad) continue;
      found = bestoverlap(joined.families[g].refined, r.families[f].refined);
      if (found.columns >= leastoverlap && found.similarity >= familysimilarity) into = static_cast<int>(g);
    }
    if (into < 0) {
      joined.families.push_back(std::move(r.families[f]));
      joined.models.push_back(r.models[f]);
      continue;
    }
    motiffamily& g = joined.families[into];
    g.members.insert(g.members.end(), r.families[f].members.begin(), r.families[f].members.end());
    std::sort(g.members.begin() + 1, g.members.end());
    const int strong = std::max(motifs[g.members.front()].strong, seed.strong);
    joined.models[into] =
        refine(unionseed(g.refined, r.families[f].refined, found), coded, chain, both, siteshare(strong, N), em);
    g.refined = joined.models[into].theta;
  }
  return joined;
}

// What the families' test and sites are called on: the searched texts, or
// the whole input they are a part of, and the control.
struct familyscan {
  const std::vector<codedsequence>& coded;
  const std::vector<std::string_view>& texts;
  const std::vector<std::string_view>& controltexts;
  std::array<double, 4> letters;
  bool both;
  int threads;
};

// Input and control scanned alike with the refined matrices; a sequence
// counts when it holds a window of p-value 1e-4 or less. Then each family's
// test, its sites (the best window of each sequence the model calls, or
// every window of p-value 1e-4 or less) and its known matches.
void testfamilies(std::vector<motiffamily>& families, const std::vector<zoopsmodel>& models,
                  const std::vector<advisedmotif>& motifs, const familyscan& on,
                  const std::vector<knownprofile>& known, const exportsettings& settings) {
  scanner::scansettings scan;
  scan.bothstrands = on.both;
  scan.pseudocount = 0.0;  // the refined matrices have their own
  std::vector<std::vector<sequencecall>> calls;
  std::vector<scanner::scanmatrix> matrices;
  for (std::size_t f = 0; f < families.size(); ++f) {
    families[f].consensus = matrixconsensus(families[f].refined);
    calls.push_back(expectation(models[f], on.coded, on.both, nullptr, on.threads));
    matrices.push_back(scanner::makematrix(families[f].consensus, "", families[f].refined, on.letters, scan));
  }
  const int tested = static_cast<int>(on.texts.size());
  const int controls = static_cast<int>(on.controltexts.size());
  const scanner::scanresult hits = scanner::scansequences(matrices, on.texts, scan, on.threads);
  const scanner::scanresult controlhits = scanner::scansequences(matrices, on.controltexts, scan, on.threads);
  const std::vector<std::size_t> from = scanner::hitsbymotif(hits, families.size()),
                                 controlfrom = scanner::hitsbymotif(controlhits, families.size());
  for (int f = 0; f < static_cast<int>(families.size()); ++f) {
    motiffamily& family = families[f];
    const advisedmotif& best = motifs[family.members.front()];
    const std::span<const scanner::scanhit> mine(hits.hits.data() + from[f], from[f + 1] - from[f]);
    const scanner::scanmatrix& matrix = matrices[f];
    const scanner::scanmatrix back = scanner::reversematrix(matrix);
    const int W = matrix.width;
    auto sitefor = [&](int sequence, int start, bool reverse, double posterior) {
      const scanner::scanmatrix& m = reverse ? back : matrix;
      const std::vector<unsigned char>& c = on.coded[sequence].codes;
      int steps = 0;
      double bits = 0.0;
      for (int j = 0; j < W; ++j) {
        steps += m.steps[j][c[start + j]];
        bits += m.logodds[j][c[start + j]];
      }
      const double p = m.pvalues[steps];
      return site{sequence, start + 1, reverse, 100.0 * posterior, p <= scan.pthreshold, bits, p, posterior};
    };
    family.holding = scanner::sequencesholding(hits, from, f);
    family.controlholding = scanner::sequencesholding(controlhits, controlfrom, f);
    family.pvalue = fisherpvalue(family.holding, tested, family.controlholding, controls);
    family.log10p = log10fisherpvalue(family.holding, tested, family.controlholding, controls);
    const std::vector<sequencecall>& called = calls[f];
    if (settings.options.anysites) {
      for (const scanner::scanhit& h : mine)
        family.sites.push_back(sitefor(h.sequence, static_cast<int>(h.start), h.reverse, called[h.sequence].posterior));
    } else {
      for (int i = 0; i < tested; ++i)
        if (called[i].posterior > 0.5 && called[i].best >= 0)
          family.sites.push_back(sitefor(i, called[i].best, called[i].reverse, called[i].posterior));
    }
    // A dyad's spacer stays a spacer in its refined matrix: it counts for
    // nothing in the comparison, as for the dyad.
    if (!known.empty())
      family.matches = knownmatches(family.refined, known, 3, 1000, settings.seed, best.dyad ? best.background.key.spacer : 0);
  }
}

// Families whose refined matrices came to describe one site are one: the
// later (by its best member) joins the earlier.
std::vector<motiffamily> mergesamesite(std::vector<motiffamily> families) {
  std::vector<motiffamily> merged;
  for (motiffamily& f : families) {
    motiffamily* into = nullptr;
    for (motiffamily& g : merged)
      if (into == nullptr && bestalignment(f.refined, g.refined).similarity >= familysimilarity) into = &g;
    if (into == nullptr) {
      merged.push_back(std::move(f));
    } else {
      into->members.insert(into->members.end(), f.members.begin(), f.members.end());
      std::sort(into->members.begin() + 1, into->members.end());
    }
  }
  return merged;
}

// The families of the ranked motifs, each refined on the input and tested
// against the control with its refined matrix.
// With `whole` (the input the searched texts are a part of), the refined
// matrices call their sites in, and are tested on, all of it.
struct familystage {
  std::vector<motiffamily> families;
  std::string refinementbackground;  // what the refinement's background was fitted to
};

familystage makefamilies(const std::vector<advisedmotif>& motifs, bool both, const std::vector<std::string_view>& texts,
                         const std::vector<std::string_view>& whole,
                         const std::vector<std::string_view>& controltexts, bool usercontrol,
                         const std::vector<knownprofile>& known, const exportsettings& settings) {
  familystage out;
  std::vector<std::vector<int>> groups = groupfamilies(motifs);
  if (groups.empty()) return out;
  const markovchain chain = fitmarkov(usercontrol ? controltexts : texts, both);
  out.refinementbackground = usercontrol ? "the control sequences" : "the input sequences";
  const std::vector<codedsequence> coded = codesequences(texts, chain);
  const std::vector<codedsequence> wholecoded = whole.empty() ? std::vector<codedsequence>() : codesequences(whole, chain);
  emsettings em;
  em.threads = settings.threads;
  // Each family refined (one after the other, each on every thread), then
  // input and control scanned once with every refined matrix, then each
  // family's test, sites and matches.
  refinedfamilies refined = joinoverlaps(refinegroups(std::move(groups), motifs, coded, chain, both, em), motifs,
                                         coded, chain, both, em);
  const familyscan on{whole.empty() ? coded : wholecoded, whole.empty() ? texts : whole, controltexts,
                      chain.letters, both, settings.threads};
  testfamilies(refined.families, refined.models, motifs, on, known, settings);
  std::vector<motiffamily> merged = mergesamesite(std::move(refined.families));
  rankbyevalue(merged);  // ties stay in the order of their best members
  for (std::size_t k = 0; k < merged.size(); ++k) merged[k].erank = static_cast<int>(k + 1);
  out.families = std::move(merged);
  return out;
}

}  // namespace

std::vector<std::vector<int>> groupfamilies(const std::vector<advisedmotif>& motifs) {
  std::vector<std::vector<int>> families;
  std::vector<profile> profiles;
  for (const advisedmotif& m : motifs) profiles.push_back(motifprofile(m));
  auto linked = [&](const advisedmotif& a, const advisedmotif& b) {
    return std::find(a.linked.begin(), a.linked.end(), b.consensus) != a.linked.end() ||
           std::find(b.linked.begin(), b.linked.end(), a.consensus) != b.linked.end();
  };
  for (int k = 0; k < static_cast<int>(motifs.size()); ++k) {
    int joined = -1;
    for (int f = 0; f < static_cast<int>(families.size()) && joined < 0; ++f) {
      const int best = families[f].front();
      if (bestalignment(profiles[k], profiles[best]).similarity >= familysimilarity) joined = f;
      for (int member : families[f])
        if (joined < 0 && !motifs[k].dyad && !motifs[member].dyad && linked(motifs[k], motifs[member])) joined = f;
    }
    if (joined < 0) families.push_back({k});
    else families[joined].push_back(k);
  }
  return families;
}

const advisedmotif& seedof(const exportresult& r, const familyrow& family) {
  return r.members[family.members.front()];
}

profile motifprofile(const advisedmotif& m) {
  profile p;
  for (std::size_t j = 0; j < m.counts.size(); ++j) {
    const auto& row = m.counts[j];
    const bool gap = m.dyad && static_cast<int>(j) >= m.background.key.word &&
                     static_cast<int>(j) < m.background.key.word + m.background.key.spacer;
    std::array<double, 4> column;
    for (int b = 0; b < 4; ++b)
      column[b] = m.total > 0 && !gap ? static_cast<double>(row[b]) / m.total : 0.25;
    p.push_back(column);
  }
  return p;
}

exportsettings settingsfromenvironment(const std::string& self) {
  const mokaru::suitesettings given = mokaru::readsettings();
  exportsettings s;
  s.species = given.species;
  s.analysis = given.analysis;
  s.controlabout = given.controlabout;
  s.matrixdir = given.motifs;
  s.subset = given.subset;
  s.wholeinput = given.wholeinput;
  s.command = given.command;
  s.options = given.options;
  s.threads = mokaru::threadcount();
  s.refused = given.refused;
  s.heldout = given.heldout;
  s.training = given.training;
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

bool checkfiles(const exportsettings& settings, checkedfiles& checked, std::FILE* err) {
  if (!settings.refused.empty()) {
    std::fprintf(err, "\n%s\n", mokaru::printable(settings.refused).c_str());
    return false;
  }
  const std::string code = mokaru::uppercase(settings.species);
  if (!code.empty() && code.find('/') == std::string::npos) {
    const std::string path = mokaru::backgrounddir(code) + code + ".6.freq";
    long long total = 0;
    const mokaru::freqread read = mokaru::readfreqfile(path, 4096, checked.sixmers, total);
    if (!read.absent && !read.ok()) {
      std::fprintf(err, "\nFrequency file %s is not usable: %s\n", path.c_str(), read.why.c_str());
      return false;
    }
    checked.sixmerfile = read.ok();
  }
  if (!settings.options.control.empty()) {
    mokaru::inputfile f(settings.options.control);
    if (!f.ok()) {
      std::fprintf(err, "\nThe control file %s cannot be used: %s\n", settings.options.control.c_str(), std::strerror(errno));
      return false;
    }
    mokaru::recordreader records(f);
    std::string header, text;
    bool letter = false;
    while (!letter && records.next(header, text)) letter = mokaru::holdsbase(text);
    if (f.failed()) return mokaru::inputdamaged(settings.options.control, f, err), false;
    if (!letter) {
      std::fprintf(err, "\nThe control file %s holds no A, C, G or T: no site can be counted in it\n",
                   settings.options.control.c_str());
      return false;
    }
  }
  return settings.options.matrices.empty() || readmatrices(settings.options.matrices, checked.matrices, err);
}

namespace {

// The stages of the analysis after the advice, in the order the driver
// below calls them; each takes what it needs and returns a plain struct.

// The species' background, looked up once: the folder it comes from and
// its letter frequencies (the input's own without one).
struct backgroundstage {
  std::string code, folder;  // folder: empty when it holds no background of the code
  std::vector<double> sixmers;
  bool sixmerfile = false;
  std::array<double, 4> letters{};
  std::string lettersource;
};

backgroundstage backgroundof(const exportsettings& settings, const oligoscan::seqstore& store,
                             const checkedfiles* checked) {
  backgroundstage b;
  b.code = mokaru::uppercase(settings.species);
  const std::string folder = mokaru::backgrounddir(b.code);
  if (!b.code.empty() && b.code.find('/') == std::string::npos && mokaru::holdsbackground(folder, b.code))
    b.folder = folder;
  if (checked != nullptr && checked->sixmerfile) {
    b.sixmerfile = true;
    b.sixmers = checked->sixmers;
  } else {
    b.sixmerfile = sixmercounts(folder, b.code, b.sixmers);
  }
  if (b.sixmerfile && mokaru::lettersfromsixmers(b.sixmers, b.letters)) {
    b.lettersource = b.code + ".6.freq";
  } else {
    b.letters = inputletters(store);
    b.lettersource = "the input sequences";
  }
  return b;
}

// The control: the user's (checked), or the shuffles of the input.
struct controlstage {
  oligoscan::seqstore sequences;
  std::string about;
};

bool controlof(const exportsettings& settings, const oligoscan::seqstore& store, controlstage& c, std::FILE* err) {
  if (!settings.options.control.empty()) {
    if (!loadforward(settings.options.control, store.reversed, c.sequences, err)) {
      std::fprintf(err, "\nThe control file %s cannot be used\n", settings.options.control.c_str());
      return false;
    }
    bool letter = false;
    for (int i = 0; i < c.sequences.totseq && !letter; ++i) letter = mokaru::holdsbase(c.sequences.sequence[i]);
    if (!letter) {
      std::fprintf(err, "\nThe control file %s holds no A, C, G or T: no site can be counted in it\n",
                   settings.options.control.c_str());
      return false;
    }
    c.about = settings.controlabout.empty() ? "the sequences of " + settings.options.control
                                            : settings.controlabout + ", " + settings.options.control;
  } else {
    c.sequences = shuffledcontrol(store, settings.shuffles, settings.seed, settings.threads);
    c.about = std::to_string(settings.shuffles) + " dinucleotide-preserving shuffles of each input sequence, pooled (seed " +
              std::to_string(settings.seed) + ")";
  }
  return true;
}

// A random part of a larger input: the stages beside the de novo search
// (the families' sites and test, the known factors, the centrality) take
// the whole of it, and `towhole` places each analysed sequence in it.
struct wholestage {
  oligoscan::seqstore sequences;  // empty without one
  std::vector<int> towhole;
};

bool wholeof(const exportsettings& settings, const std::string& input, const oligoscan::seqstore& store,
             wholestage& w, std::FILE* err) {
  if (settings.wholeinput.empty()) return true;
  if (!loadforward(settings.wholeinput, store.reversed, w.sequences, err)) {
    std::fprintf(err, "\nThe whole input %s cannot be used\n", settings.wholeinput.c_str());
    return false;
  }
  int at = 0;  // the part keeps the whole's order
  for (int i = 0; i < store.totseq; ++i, ++at) {
    while (at < w.sequences.totseq && w.sequences.header[at] != store.header[i]) ++at;
    if (at == w.sequences.totseq) {
      std::fprintf(err, "\nThe whole input %s does not hold %s in its order\n", settings.wholeinput.c_str(),
                   input.c_str());
      return false;
    }
    w.towhole.push_back(at);
  }
  return true;
}

// The known matrices: the user's file, or the shipped JASPAR groups.
struct matrixstage {
  std::vector<knownmatrix> matrices;
  std::string source;
};

bool knownmatricesof(const exportsettings& settings, const std::string& code, const std::vector<knownmatrix>* checked,
                     matrixstage& k, std::FILE* err) {
  if (settings.training) {
    // A training run of the held-out test needs its families alone.
  } else if (!settings.options.matrices.empty()) {
    if (checked != nullptr) k.matrices = *checked;
    else if (!readmatrices(settings.options.matrices, k.matrices, err)) return false;
    k.source = settings.options.matrices;
  } else if (!settings.matrixdir.empty()) {
    std::vector<std::string> groups;
    std::istringstream named(settings.options.taxon);
    for (std::string g; std::getline(named, g, ',');)
      if (!g.empty()) groups.push_back(g);
    if (groups.empty()) groups = groupsof(code);
    for (const std::string& group : groups) {
      if (group.find('/') != std::string::npos) continue;  // a group is a name, not a path
      const std::string path = settings.matrixdir + "/JASPAR2024_CORE_nonredundant/JASPAR2024_CORE_" + group +
                               "_non-redundant_pfms_transfac.txt";
      if (mokaru::isfile(path) && readmatrices(path, k.matrices, err))
        k.source += (k.source.empty() ? "JASPAR 2024 CORE non-redundant: " : ", ") + group;
    }
  }
  if (k.source.empty()) k.source = "none found";
  return true;
}

// Each advised motif's sites and test against the control. Its sites,
// control count and matches depend on it alone: the motifs are measured on
// several threads, each into its own slot.
std::vector<advisedmotif> measuremotifs(const adviser::advice& advised, const oligoscan::seqstore& store,
                                        const oligoscan::seqstore& control, int threads) {
  const int tested = static_cast<int>(advised.motifs.size());
  std::vector<advisedmotif> motifs(tested);
  // Every motif's occurrences in the control, counted in one pass a length.
  std::vector<std::pair<std::string, int>> oligos;
  for (const auto& advice : advised.motifs) oligos.emplace_back(advice.motif->oligo, advice.motif->errors);
  const std::vector<oligoscan::occstats> incontrol = oligoscan::scanoccsall(control, oligos, threads);
  // And the control sequences holding a strong match of each, in one pass.
  const std::vector<int> controlstrong =
      oligoscan::sequencesreachingall(control, incontrol, oligoscan::strongmatch, threads);
  mokaru::parallelfor(tested, threads, [&](int k) {
    const adviser::motifnode& m = *advised.motifs[k].motif;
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
    int sequence = -1;
    for (const adviser::advisedoccurrence& o : advised.motifs[k].occurrences) {
      if (o.sequence != sequence) {
        sequence = o.sequence;
        forwardbegin = forwardend = a.sites.size();
      }
      if (o.strong) holds[o.sequence] = 1;
      if (o.reverse) {
        const auto first = a.sites.begin() + static_cast<std::ptrdiff_t>(forwardbegin);
        const auto last = a.sites.begin() + static_cast<std::ptrdiff_t>(forwardend);
        const auto at = std::lower_bound(first, last, o.position,
                                         [](const site& s, int position) { return s.position < position; });
        if (at != last && at->position == o.position) continue;
      }
      a.sites.push_back({o.sequence, o.position, o.reverse, o.percentage, o.strong});
      if (!o.reverse) forwardend = a.sites.size();
    }
    a.strong = static_cast<int>(std::count(holds.begin(), holds.end(), 1));
    a.controlstrong = controlstrong[k];
    a.pvalue = fisherpvalue(a.strong, store.totseq, a.controlstrong, control.totseq);
    a.log10p = log10fisherpvalue(a.strong, store.totseq, a.controlstrong, control.totseq);
    motifs[k] = std::move(a);
  });

  return motifs;
}

// The spaced dyads, against the background's word probabilities (or the
// input's own without one); the best that add sites of their own join the
// motifs.
struct dyadstage {
  bool searched = false;
  dyads::dyadsettings settings;
  dyads::dyadsearchresult found;
  std::string model;
  std::vector<advisedmotif> joined;
};

dyadstage joindyads(const exportsettings& settings, const backgroundstage& background, bool bothstrands,
                    const std::vector<std::string_view>& texts, const oligoscan::seqstore& store,
                    const std::vector<std::string_view>& controltexts, int controls,
                    const std::vector<advisedmotif>& motifs) {
  dyadstage d;
  if (!settings.options.dyads) return d;
  d.searched = true;
  dyads::dyadsettings& ds = d.settings;
  ds.minword = settings.options.dyadminword;
  ds.maxword = settings.options.dyadmaxword;
  ds.mismatches = settings.options.dyadmismatches;
  ds.bothstrands = bothstrands;
  dyads::wordmodel model;
  if (background.sixmerfile) {
    model = dyads::modelfromsixmers(background.sixmers);
    d.model = background.code + ".6.freq";
  } else {
    model = dyads::modelfromsequences(texts, bothstrands);
    d.model = "the input sequences";
  }
  mokaru::givebackfreed();
  d.found = dyads::searchdyads(texts, model, ds, settings.threads);
  spans oligosites(store.totseq), taken(store.totseq);
  for (const advisedmotif& m : motifs)
    for (const site& x : m.sites)
      if (x.strong)
        oligosites[x.sequence].push_back({x.position - 1, x.position - 1 + static_cast<int>(m.consensus.size())});
  int entered = 0;
  for (std::size_t r = 0; r < d.found.best.size() && entered < exporteddyads; ++r) {
    const dyads::dyadscore& score = d.found.best[r];
    if (!(score.log10e < std::log10(dyadjoining))) break;
    if (score.key.spacer == 0) continue;
    const std::vector<dyads::dyadhit> hits = dyads::finddyad(texts, score.key, ds.mismatches, ds.bothstrands);
    const int width = 2 * score.key.word + score.key.spacer;
    if (mostlytaken(hits, width, oligosites, true) || mostlytaken(hits, width, taken, false)) continue;
    advisedmotif a = dyadmotif(score, static_cast<int>(r + 1), ds.mismatches, ds.bothstrands, store, hits, controltexts,
                               controls);
    for (const dyads::dyadhit& h : hits) taken[h.sequence].push_back({h.position - 1, h.position - 1 + width});
    d.joined.push_back(std::move(a));
    ++entered;
  }
  return d;
}

// Whether the sites' centrality is tested, and why: asked for, lengths
// alike, or headers that are genome regions (nine in ten).
struct centredstage {
  bool centred = false;
  std::string why;
};

centredstage centredof(const exportsettings& settings, const std::vector<int>& lengths,
                       const std::vector<std::string>& names) {
  const auto regions = static_cast<std::size_t>(std::count_if(names.begin(), names.end(), namesregion));
  const bool regionnames = !names.empty() && 10 * regions >= 9 * names.size();
  centredstage c;
  c.centred = settings.options.centred || equallengths(lengths) || peaklengths(lengths) || regionnames;
  c.why = settings.options.centred          ? "tested, as asked (--centred)"
          : equallengths(lengths)   ? "tested: the sequences' lengths are within 10 % of one another"
          : peaklengths(lengths)    ? "tested: the sequences look like peaks (nine in ten of their "
                                      "lengths within 10 % of the median)"
          : regionnames             ? "tested: the sequences are genome regions (peaks)"
                                    : "not tested: the sequences' lengths differ (--centred tests it)";
  return c;
}

// The input's shuffles the held-out and known tests take, enough of them
// for `leastcontrol` sequences when the input is small: the default
// control itself when it holds enough, else made once when first needed.
struct shufflesource {
  const exportsettings& settings;
  const oligoscan::seqstore& store;
  const oligoscan::seqstore& control;  // the default control, when the user gave none
  int count = 0;                       // shuffles of each input sequence
  oligoscan::seqstore made;

  shufflesource(const exportsettings& s, const oligoscan::seqstore& input, const oligoscan::seqstore& defaultcontrol)
      : settings(s), store(input), control(defaultcontrol) {
    count = std::max(settings.shuffles, settings.leastcontrol > 0 && store.totseq > 0
                                            ? (settings.leastcontrol + store.totseq - 1) / store.totseq
                                            : 0);
  }
  const oligoscan::seqstore& get() {
    if (settings.options.control.empty() && count == settings.shuffles) return control;
    if (made.totseq == 0) made = shuffledcontrol(store, count, settings.seed, settings.threads);
    return made;
  }
};

// The held-out test of every family and advised motif, on the parts of the
// input that the training runs left out.
struct heldoutstage {
  heldoutsummary summary;
  std::vector<heldoutvalue> families, members;
};

heldoutstage testheldout(const exportsettings& settings, const std::vector<motiffamily>& families,
                         const std::vector<advisedmotif>& members, const std::vector<std::string_view>& texts,
                         const std::vector<std::string_view>& usercontrol, shufflesource& shuffles,
                         const std::array<double, 4>& letters, bool bothstrands, std::FILE* err) {
  heldoutstage h;
  h.families.resize(families.size());
  h.members.resize(members.size());
  if (settings.heldout.empty()) return h;
  mokaru::heldoutplan plan;
  std::ifstream in(settings.heldout, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!in.good() && !in.eof()) why = "unreadable";
  if (!why.empty() || !mokaru::readplan(text, plan, why)) {
    h.summary.why = "not made: the plan " + settings.heldout + " cannot be read";
    return h;
  }
  const heldoutscan scan = scanheldout(plan, texts, usercontrol, forwardtexts(shuffles.get()), shuffles.count, letters, bothstrands,
                                       settings.threads, err);
  h.summary = scan.summary;
  auto test = [&](const profile& p, double rows) {
    heldoutvalue v = heldoutof(p, scan);
    v.evalue = v.pvalue * rows;
    v.log10e = v.log10p + std::log10(rows);
    return v;
  };
  for (std::size_t f = 0; f < families.size(); ++f)
    h.families[f] = test(families[f].refined, static_cast<double>(families.size()));
  for (std::size_t k = 0; k < members.size(); ++k)
    h.members[k] = test(motifprofile(members[k]), static_cast<double>(members.size()));
  return h;
}

// The known factors themselves: which are enriched, and where; and their
// clusters.
struct knownstage {
  bool tested = false;
  std::vector<knownresult> known;
  std::vector<knowncluster> clusters;
  std::vector<int> clusterof;
  int controls = 0;
  std::string controlabout;
  int shuffled = 0;  // the input's shuffles each matrix is tested against too, when the control is other sequences
};

// The known factors, against at most twice as many control sequences as
// the input holds and at least 1,000 (all of a smaller control), taken
// evenly: enough for the test, and the scan of every known matrix stays
// short. A small input's default control is made again with more
// shuffles; the rest of the control, its largest store, is given back
// first.
knownstage knownfactorsof(const exportsettings& settings, const std::vector<knownmatrix>& matrices,
                          const std::vector<std::string_view>& alltexts, std::vector<std::string_view>& controltexts,
                          controlstage& control, shufflesource& shuffles, const std::array<double, 4>& strandletters,
                          bool both, bool centred) {
  if (matrices.empty()) return {};
  const std::size_t most = std::max<std::size_t>(1000, 2 * alltexts.size());
  // At most `most` of the texts, taken evenly, as copies that outlive their store.
  auto evenly = [most](const std::vector<std::string_view>& texts) {
    std::vector<std::string> kept;
    const double step = texts.size() > most ? static_cast<double>(texts.size()) / static_cast<double>(most) : 1.0;
    for (std::size_t k = 0; k < std::min(texts.size(), most); ++k)
      kept.emplace_back(texts[static_cast<std::size_t>(k * step)]);
    return kept;
  };
  const bool remade = settings.options.control.empty() && shuffles.count > settings.shuffles;
  const std::vector<std::string_view> from = remade ? forwardtexts(shuffles.get()) : controltexts;
  const std::vector<std::string> kept = evenly(from);
  // With a control of other sequences, the input's own shuffles too.
  const std::vector<std::string> ownkept =
      settings.options.control.empty() ? std::vector<std::string>() : evenly(forwardtexts(shuffles.get()));
  const std::string about =
      remade ? std::to_string(kept.size()) + " sequences: " + std::to_string(shuffles.count) +
                   " dinucleotide-preserving shuffles of each input sequence (seed " + std::to_string(settings.seed) +
                   "), a control of at least 1000"
             : std::to_string(kept.size()) + " of its " + std::to_string(from.size()) +
                   " sequences taken evenly (at most twice the input, at least 1000)";
  std::vector<std::string_view>().swap(controltexts);
  control.sequences = oligoscan::seqstore{};
  shuffles.made = oligoscan::seqstore{};
  mokaru::givebackfreed();
  const std::vector<std::string_view> part(kept.begin(), kept.end()), ownpart(ownkept.begin(), ownkept.end());
  knownstage k;
  k.tested = true;
  k.controls = static_cast<int>(part.size());
  k.controlabout = about;
  k.shuffled = static_cast<int>(ownpart.size());
  k.known = enrichknown(matrices, alltexts, part, strandletters, both, centred, settings.threads,
                        ownpart.empty() ? nullptr : &ownpart);
  k.clusters = clusterknown(matrices, k.clusterof);
  return k;
}

// The rows of the files: one per family, from its seed and its refined
// matrix, with its held-out test and the centrality of its best sites;
// `byheldout`: ranked by the held-out E-value.
std::vector<familyrow> familyrows(const std::vector<motiffamily>& families, const std::vector<advisedmotif>& members,
                                  const std::vector<heldoutvalue>& heldout, bool byheldout, bool centred,
                                  const std::vector<int>& alllengths) {
  std::vector<familyrow> rows;
  for (std::size_t k = 0; k < families.size(); ++k) {
    const motiffamily& f = families[k];
    const advisedmotif& seed = members[f.members.front()];
    familyrow row;
    row.consensus = f.consensus;
    row.errors = seed.errors;
    row.score = seed.score;
    row.rank = seed.rank;
    row.advice = seed.advice;
    row.erank = f.erank;
    for (int m : f.members)
      if (m != f.members.front()) row.linked.push_back(members[m].consensus);
    row.probabilities = f.refined;
    row.members = f.members;
    row.dyad = seed.dyad;
    row.background = seed.background;
    row.counts = seed.counts;
    row.total = seed.total;
    row.sites = f.sites;
    row.strong = f.holding;
    row.controlstrong = f.controlholding;
    row.pvalue = f.pvalue;
    row.evalue = f.evalue;
    row.log10p = f.log10p;
    row.log10e = f.log10e;
    row.matches = f.matches;
    row.heldout = heldout[k];
    if (centred) {
      // One best site per sequence: the called sites are; with --sites any,
      // each sequence's first of the highest score.
      bestsites best(static_cast<int>(alllengths.size()));
      for (const site& x : f.sites) best.offer(x.sequence, x.position - 1, x.score);
      std::vector<int> sequences, starts, lengths;
      best.collect(sequences, starts);
      for (int i : sequences) lengths.push_back(alllengths[i]);
      row.centred = centralityof(starts, lengths, static_cast<int>(f.refined.size()));
    }
    rows.push_back(std::move(row));
  }
  if (byheldout) {
    // The rows by their held-out E-value (ties by its log, then as they were).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const familyrow& x, const familyrow& y) { return lowerevalue(x.heldout, y.heldout); });
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k].erank = static_cast<int>(k + 1);
  }
  return rows;
}

// What the stages computed, as the driver hands it to the result.
struct stageresults {
  backgroundstage background;
  controlstage control;
  int controlsequences = 0;  // the control's store goes before the known factors' scan
  wholestage whole;
  matrixstage matrices;
  std::vector<advisedmotif> members;
  dyadstage dyads;
  centredstage centred;
  familystage families;
  heldoutstage heldout;
  knownstage known;
  std::vector<familyrow> rows;
};

// The result the files and the page read, assembled once.
void assemble(const std::string& input, const oligoscan::seqstore& store, const exportsettings& settings,
              stageresults&& s, exportresult& result) {
  result.input = input;
  result.species = settings.species;
  result.bothstrands = store.reversed != 0;
  result.names = headerwords(store);
  result.lengths = store.lens;
  result.analysis = settings.analysis;
  result.subset = settings.subset;
  result.command = settings.command;
  result.date = mokaru::utcnow();
  result.backgroundfolder = s.background.folder;
  result.letters = s.background.letters;
  result.lettersource = s.background.lettersource;
  result.control = s.control.about;
  result.controlsequences = s.controlsequences;
  result.searchedsequences = store.totseq;
  result.matrixsource = s.matrices.source;
  result.motifs = std::move(s.rows);
  result.members = std::move(s.members);
  result.allsites = settings.options.anysites;
  result.refinementbackground = s.families.refinementbackground;
  result.centred = s.centred.centred;
  result.centredwhy = s.centred.why;
  result.knowntested = s.known.tested;
  result.knowncontrolsequences = s.known.controls;
  result.knowncontrol = s.known.controlabout;
  result.knownshuffled = s.known.shuffled;
  result.known = std::move(s.known.known);
  result.heldout = s.heldout.summary;
  result.clusters = std::move(s.known.clusters);
  result.clusterof = std::move(s.known.clusterof);
  result.dyadsearched = s.dyads.searched;
  result.dyadsettings = s.dyads.settings;
  result.dyads = std::move(s.dyads.found);
  result.dyadmodel = s.dyads.model;
  if (s.whole.sequences.totseq > 0) {
    // Every site named in the whole: the advised motifs' are of the part.
    for (advisedmotif& m : result.members)
      for (site& x : m.sites) x.sequence = s.whole.towhole[x.sequence];
    result.names = headerwords(s.whole.sequences);
    result.lengths = s.whole.sequences.lens;
    result.subset += "; the families' sites and test, the known factors and the centrality over all " +
                     std::to_string(s.whole.sequences.totseq);
  }
  result.answer = makeanswer(result);
}

}  // namespace

bool analyse(const std::string& input, const oligoscan::seqstore& store,
             const adviser::advice& advised, const exportsettings& settings,
             exportresult& result, std::FILE* err, const checkedfiles* checked) {
  const bool both = store.reversed != 0;
  stageresults s;
  s.background = backgroundof(settings, store, checked);
  if (!controlof(settings, store, s.control, err)) return false;
  s.controlsequences = s.control.sequences.totseq;
  if (!wholeof(settings, input, store, s.whole, err)) return false;
  // The forward strands, which the dyad search, the families and the known factors scan.
  const std::vector<std::string_view> wholetexts = forwardtexts(s.whole.sequences);  // empty without one
  const std::vector<std::string_view> texts = forwardtexts(store);
  std::vector<std::string_view> controltexts = forwardtexts(s.control.sequences);
  const std::vector<std::string_view>& alltexts = s.whole.sequences.totseq > 0 ? wholetexts : texts;
  const std::vector<int>& alllengths = s.whole.sequences.totseq > 0 ? s.whole.sequences.lens : store.lens;
  if (!knownmatricesof(settings, s.background.code, checked != nullptr ? &checked->matrices : nullptr, s.matrices, err))
    return false;
  const std::vector<knownprofile> known = knownprofiles(s.matrices.matrices);  // once, for every motif

  // The advised motifs measured, the dyads that join them, all ranked by
  // their E-value (ties in advice order).
  s.members = measuremotifs(advised, store, s.control.sequences, settings.threads);
  s.dyads = joindyads(settings, s.background, both, texts, store, controltexts, s.controlsequences, s.members);
  for (advisedmotif& d : s.dyads.joined) s.members.push_back(std::move(d));
  s.dyads.joined.clear();
  rankbyevalue(s.members);
  for (std::size_t k = 0; k < s.members.size(); ++k) s.members[k].erank = static_cast<int>(k + 1);
  s.centred = centredof(settings, store.lens, headerwords(store));
  mokaru::givebackfreed();
  s.families = makefamilies(s.members, both, texts, wholetexts, controltexts, !settings.options.control.empty(), known,
                            settings);

  shufflesource shuffles(settings, store, s.control.sequences);
  const std::array<double, 4> strandletters = both ? scanner::strandletters(s.background.letters) : s.background.letters;
  s.heldout = testheldout(settings, s.families.families, s.members, texts,
                          settings.options.control.empty() ? std::vector<std::string_view>() : controltexts,
                          shuffles, strandletters, both, err);
  for (std::size_t k = 0; k < s.members.size(); ++k) s.members[k].heldout = s.heldout.members[k];
  s.known = knownfactorsof(settings, s.matrices.matrices, alltexts, controltexts, s.control, shuffles, strandletters,
                           both, s.centred.centred);
  s.rows = familyrows(s.families.families, s.members, s.heldout.families, s.heldout.summary.made, s.centred.centred,
                      alllengths);
  assemble(input, store, settings, std::move(s), result);
  return true;
}

bool writeexports(const exportresult& result, std::FILE* err) {
  for (const mokaru::analysisfile& f : mokaru::exportfiles) {
    const exportwriter* writer = writerof(f.suffix);
    if (writer == nullptr || !writer->present(result)) continue;  // the page writes itself
    if (!mokaru::writewhole(result.input + f.suffix, writer->write(result), err)) {
      removeexports(result.input);  // none of a half-written set stays
      return false;
    }
  }
  return true;
}

void removeexports(const std::string& input) {
  for (const mokaru::analysisfile& f : mokaru::exportfiles) std::remove((input + f.suffix).c_str());
}

}  // namespace motifexport
