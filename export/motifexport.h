// The advised motifs as other tools read them: what is computed for each
// (sites, significance against a control, known factors) and the files it
// goes to beside the reports.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dyadsearch.h"
#include "families.h"
#include "heldout.h"
#include "knownenrichment.h"
#include "knownfactors.h"
#include "advice.h"
#include "answer.h"
#include "knownclusters.h"
#include "seqreader.h"
#include "analysisoptions.h"

namespace motifexport {

struct site {
  int sequence = 0;      // index in the input
  int position = 0;      // 1-based forward coordinate of the leftmost letter
  bool reverse = false;  // on the reverse strand
  double percentage = 0.0;
  bool strong = false;   // 90 % or more
  // A site of a family's refined matrix (pvalue >= 0): its log-odds in bits,
  // exact p-value and the sequence's posterior of holding a site.
  double score = 0.0, pvalue = -1.0, posterior = 0.0;
};

struct advisedmotif {
  std::string consensus;
  int errors = 0;    // mismatches of the run that found it
  float score = 0;   // its value in the motif list
  int rank = 0;      // its rank in that run
  std::vector<std::string> linked;         // linked motifs, as the report lists them
  std::vector<std::array<int, 4>> counts;  // the all-occurrence matrix
  int total = 0;                           // occurrences counted in it
  std::vector<site> sites;                 // the best occurrences (above 85 %)
  int strong = 0;         // input sequences with a strong site
  int controlstrong = 0;  // control sequences with a strong site, with the control's own matrix
  double pvalue = 1.0, evalue = 1.0;
  double log10p = 0.0, log10e = 0.0;  // the same in log space, where they never underflow
  int advice = 0;   // place in the advice, from 1
  int erank = 0;    // place by E-value over all lengths, from 1
  std::vector<factormatch> matches;
  // For a spaced dyad: its key and its score against the background (its
  // spacer's columns count as uniform).
  bool dyad = false;
  dyads::dyadscore background;
  heldoutvalue heldout;  // its test on sequences that took no part in finding it, when made
};

// A family's row in the files: its seed's run, place and matrix of counts
// (the advised motif's fields; `linked` are the other members), its
// refined matrix's consensus, sites, test and matches, and the advised
// motifs it holds.
struct familyrow : advisedmotif {
  std::vector<std::array<double, 4>> probabilities;  // the refined matrix
  std::vector<int> members;  // indices in exportresult::members, the seed first
  centrality centred;        // of its best sites, when the sequences are centred
};

// The advised motifs of one binding site and the matrix refined from the
// best of them.
struct motiffamily {
  std::vector<int> members;                      // indices in exportresult::motifs, best first
  std::vector<std::array<double, 4>> refined;    // probabilities
  std::string consensus;                         // of the refined matrix
  std::vector<site> sites;                       // of the refined matrix (pvalue set)
  int holding = 0;         // input sequences with a window of p-value 1e-4 or less
  int controlholding = 0;  // control sequences with one
  double pvalue = 1.0, evalue = 1.0, log10p = 0.0, log10e = 0.0;
  std::vector<factormatch> matches;
  int erank = 0;
};

struct exportresult;

// The families of `motifs` (ranked best first): each motif joins the first
// family whose best member it matches (similarity at least
// familysimilarity) or holds a motif it is linked with, else starts one.
// Returns the member indices of each family, best first.
std::vector<std::vector<int>> groupfamilies(const std::vector<advisedmotif>& motifs);

// The advised motif a family's matrix was refined from.
const advisedmotif& seedof(const exportresult& r, const familyrow& family);

// The motif's all-occurrence matrix as probabilities (uniform without
// occurrences), and a family's refined matrix: what their logos, MEME
// matrices and comparisons use.
profile motifprofile(const advisedmotif& m);
inline const profile& motifprofile(const familyrow& f) { return f.probabilities; }

// Where the extra inputs come from; empty strings mean the defaults.
struct exportsettings {
  std::string species;    // background code of the analysis (MOKARU_SPECIES)
  std::string analysis;   // plan and options of the analysis (MOKARU_ANALYSIS)
  mokaru::analysisoptions options;  // control, matrices, taxa, dyads, sites, centring
  int threads = 1;        // read once: every stage runs on these
  std::string controlabout;  // what it is, when mokaru made it (MOKARU_CONTROL_ABOUT)
  std::string matrixdir;  // folder of the shipped JASPAR files
  std::string subset;     // the part of a larger input analysed (MOKARU_SUBSET), when one is
  std::string wholeinput; // that larger input, when the known factors, the families' sites and the
                          // centrality take all of it (MOKARU_WHOLEINPUT)
  std::string command;    // the command line of the analysis (MOKARU_COMMAND)
  std::string refused;    // why a setting's value cannot be used, when one cannot
  int shuffles = 20;      // shuffles of each input sequence in the default control, at least
  int leastcontrol = 1000;  // and more when the input is small, up to this many control sequences
  std::string heldout;    // the held-out plan mokaru wrote (MOKARU_HELDOUT)
  bool training = false;  // a training run of the held-out test: no known factors (MOKARU_TRAINING)
  std::uint64_t seed = 1;
};

struct exportresult {
  std::string input;
  std::string species;
  bool bothstrands = false;
  std::vector<std::string> names;       // the first word of every header
  std::vector<int> lengths;             // of every sequence
  std::string analysis;                 // plan and options (MOKARU_ANALYSIS), when known
  std::string subset;                   // which part of a larger input this is, when one
  std::string command;                  // the analysis's command line, when known
  std::string date;                     // when the results were computed (UTC), for page and table
  std::string backgroundfolder;         // where the species' background files were found
  std::array<double, 4> letters{};      // background letter frequencies
  std::string lettersource;
  std::string control;                  // how the control was made
  int controlsequences = 0;
  int searchedsequences = 0;            // of the de novo search (the dyads'): all, or a part of the whole
  std::string matrixsource;
  // One row per family, by the E-value of its refined matrix; the advised
  // motifs themselves, by their own E-value (ties by its log, then in advice
  // order), in `members`.
  std::vector<familyrow> motifs;
  std::vector<advisedmotif> members;
  bool allsites = false;                // the families' sites: every one of p 1e-4 or less
  std::string refinementbackground;     // what the refinement's background was fitted to
  bool centred = false;                 // centrality tested (centred sequences)
  std::string centredwhy;               // why it is, or is not
  bool knowntested = false;
  int knowncontrolsequences = 0;        // the control sequences the known matrices are scanned on
  std::string knowncontrol;             // which they are
  int knownshuffled = 0;                // the input's shuffles they are tested against too, when any
  std::vector<knownresult> known;       // known-motif enrichment, by p-value
  heldoutsummary heldout;               // the held-out test of the rows, when one was made
  std::vector<knowncluster> clusters;   // the known matrices by the site they describe
  std::vector<int> clusterof;           // each matrix's cluster, by its place in the file
  std::vector<answerrow> answer;        // families and known clusters in one ranking
  // The dyad search, when one was asked for: its settings, the best dyads
  // (the best of which join `motifs`) and what their expectation came from.
  bool dyadsearched = false;
  dyads::dyadsettings dyadsettings;
  dyads::dyadsearchresult dyads;
  std::string dyadmodel;
};

// The most dyads that join the advised motifs, and the E-value against the
// background they must stay under. None joins without a spacer (two words
// side by side are an oligo, which the oligo search counts against a finer
// background), nor one that mostly repeats the sites of a better one or of
// an advised motif.
constexpr int exporteddyads = 3;
constexpr double dyadjoining = 0.01;

// The settings from the environment; the shipped matrices are looked for
// beside the program at `self` (a build tree) or in its installed share folder.
exportsettings settingsfromenvironment(const std::string& self);

// The files the exports read that the user names or provides, checked
// before any work: the background's 6-mer table, when there is one, must be
// usable; a control must be readable FASTA holding at least one A, C, G or T;
// a matrix file must hold a DNA matrix. What they hold goes to `checked`,
// so that the analysis reads neither again. Returns false after a message.
struct checkedfiles {
  std::vector<knownmatrix> matrices;  // of the user's matrix file
  bool sixmerfile = false;            // the background's 6-mer table, when it is usable
  std::vector<double> sixmers;
};
bool checkfiles(const exportsettings& settings, checkedfiles& checked, std::FILE* err);

// Everything the files need. Returns false after a message when a file the
// user named (control or matrices) cannot be used. `checked`: what
// checkfiles read, else the files are read here.
bool analyse(const std::string& input, const oligoscan::seqstore& store,
             const adviser::advice& advised, const exportsettings& settings,
             exportresult& result, std::FILE* err, const checkedfiles* checked = nullptr);

// Writes <input>.meme, .transfac, .sites.bed, .sites.gff, .motifs.tsv and
// .motifs.json, <input>.known.tsv, and <input>.dyads.tsv after a dyad search. Returns false after a message when one cannot be written,
// having removed the others.
bool writeexports(const exportresult& result, std::FILE* err);

// Removes the exports and the page of `input` (those that exist).
void removeexports(const std::string& input);

}  // namespace motifexport
