// Scanning sequences with position weight matrices: log-odds scores against
// a background of letters, p-values from the exact distribution of the
// integer-rounded scores, q-values by Benjamini-Hochberg.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// Integer score steps per bit: the rounding of the matrix that the p-values
// are exact for.
constexpr double stepsperbit = 100.0;

struct scanmatrix {
  std::string id, name;
  int width = 0;
  // log2(p / background) of every column and letter, p with the pseudocount.
  std::vector<std::array<double, 4>> logodds;
  // The same rounded to steps above the column's least value: a window's
  // integer score is the sum over its columns.
  std::vector<std::array<int, 4>> steps;
  // pvalues[t]: the probability that a window of background letters scores
  // t steps or more; one entry past the best score (0 there).
  std::vector<double> pvalues;
  int threshold = 0;  // the least integer score whose p-value is at or below the scan's
};

struct scansettings {
  double pthreshold = 1e-4;
  bool bothstrands = true;
  double pseudocount = 0.1;  // of a column's probabilities, spread as the background
};

// A matrix of counts or probabilities (one row a column) made ready to scan
// against `background` (A, C, G, T, summing to 1).
scanmatrix makematrix(const std::string& id, const std::string& name, const std::vector<std::array<double, 4>>& rows,
                      const std::array<double, 4>& background, const scansettings& settings);

// The reverse complement of a matrix: the scores of the other strand read
// on this one. Its p-values are those of the matrix when the background is
// its own reverse complement.
scanmatrix reversematrix(const scanmatrix& m);

struct scanhit {
  int motif = 0;
  int sequence = 0;
  long long start = 0;  // 0-based, on the forward strand
  bool reverse = false;
  int steps = 0;        // the integer score (beside `reverse`, in what would be padding)
  double score = 0.0;   // log-odds in bits
  double pvalue = 1.0;
  double qvalue = 1.0;
};

struct scanresult {
  std::vector<scanhit> hits;        // by motif, sequence, position, then + before -
  std::vector<long long> tests;     // windows scored per motif, strands counted apart
};

// Every window of `texts` (a, c, g, t in either case; a window holding
// another letter is not scored) whose p-value is at or below the threshold,
// for every matrix, on `threads` threads (the result is the same for any
// number); q-values by Benjamini-Hochberg over each motif's windows.
scanresult scansequences(const std::vector<scanmatrix>& matrices, const std::vector<std::string_view>& texts,
                         const scansettings& settings, int threads);

// The hits of scansequences handed to `take` one at a time, in the same
// order and with the same q-values, and the windows scored per motif in
// `tests`; past about `held` hits in memory the rest wait in an unlinked
// temporary file (in TMPDIR, else /tmp) until their motif's turn, so that a
// scan at a loose threshold needs no more memory than a strict one. Returns
// false when `take` does, or when the temporary file fails (errno says why).
bool scanstream(const std::vector<scanmatrix>& matrices, const std::vector<std::string_view>& texts,
                const scansettings& settings, int threads, const std::function<bool(const scanhit&)>& take,
                std::vector<long long>& tests, std::size_t held);

// The window starts of a piece of a long sequence, the unit of the scan's work.
constexpr long long piecewindows = 1 << 20;

// The hits `m` gives on average in `windows` window starts of background
// letters, on the strands scanned: at most its threshold's p-value a window.
double expectedhits(const scanmatrix& m, const scansettings& settings, double windows);

// About what the scan's tables of `m` take, both strands; the matrices a
// caller makes at once are kept to about `groupbytes` of them.
std::size_t tablebytes(const scanmatrix& m);
constexpr std::size_t groupbytes = std::size_t{64} << 20;

// Where each of `motifs` motifs' hits begin in `r.hits`, and r.hits.size()
// last: motif k's are from[k] ... from[k + 1] - 1.
std::vector<std::size_t> hitsbymotif(const scanresult& r, std::size_t motifs);

// How many sequences hold a hit of motif k, `from` being hitsbymotif's.
int sequencesholding(const scanresult& r, const std::vector<std::size_t>& from, std::size_t k);

// Letters for scanning both strands against one background: A with T and
// C with G averaged, so that a strand and its reverse complement score alike.
std::array<double, 4> strandletters(const std::array<double, 4>& letters);

// Letter frequencies of `texts`, with their reverse complements when
// `bothstrands`; uniform when they hold no letter.
std::array<double, 4> letterfrequencies(const std::vector<std::string_view>& texts, bool bothstrands);

}  // namespace scanner
