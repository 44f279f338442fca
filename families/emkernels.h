// The loops of an expectation step, each as a plain loop and, on x86-64,
// for AVX2: every window's log odds on both strands, the exponentials of
// the posteriors, and the posteriors added to the letter counts of the site
// columns; a third set takes the log odds and the exponentials eight at a
// time with AVX-512, and adds the posteriors to two columns at once.
// The last set the processor has runs; all give the same numbers to the
// last bit (each sum is taken in the plain loop's order, and the
// exponential is the C library's own computation, used only where it gives
// the library's values), and the tests run each.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace motifexport::emkernels {

// A thread's working space, kept between sequences.
struct scratch {
  std::vector<unsigned char> codes;  // the sequence's letters, padded
  std::vector<double> lanes;         // per-position tables of the AVX2 set
  std::vector<unsigned char> masks;  // per-position letter masks of the AVX-512 set
};

struct kernelset {
  const char* name;
  // For every window start p = 0 ... L - W of the letters `codes` (0-3, 4
  // for another letter): forward[p] = -(logprefix[p + W] - logprefix[p])
  // plus logtheta[j][codes[p + j]] for j = 0 ... W - 1 in turn, and with
  // `both` reverse[p] the same with the letters 3 - codes[p + W - 1 - j]. A
  // window holding another letter gets a value of no meaning.
  void (*logodds)(const unsigned char* codes, const double* logprefix, int L, int W,
                  const std::array<double, 4>* logtheta, bool both, double* forward, double* reverse,
                  scratch& space);
  // For the windows starting at starts[0 ... windows - 1] (increasing), in
  // turn, their posteriors z (forward then reverse with `both`, else
  // forward only) added to sums[j][letter at j] for every column j: each
  // sum takes its posteriors in that order.
  void (*lettersums)(const unsigned char* codes, int L, int W, const int* starts, std::size_t windows,
                     const double* z, bool both, std::array<double, 4>* sums, scratch& space);
  // out[i] = std::exp(x[i] - by) for i < n, to the last bit (out may be x).
  void (*exps)(const double* x, std::size_t n, double by, double* out);
  // The terms of n windows with `prior` added: terms[2 k] = forward[k] +
  // prior and terms[2 k + 1] = reverse[k] + prior with `both`, else
  // terms[k] = forward[k] + prior; returns the largest of them and `top`.
  double (*priorterms)(const double* forward, const double* reverse, int n, bool both, double prior, double top,
                       double* terms);
};

// Whether the AVX2 and AVX-512 sets compute the exponential themselves:
// the processor has AVX2 and fused multiply-adds, and the C library's
// exponential gives the values of that computation (else the sets call the
// library's).
bool ownexponential();

// The sets this processor can run, the plain one first.
std::vector<const kernelset*> available();

// The set in use: the last of `available` unless `use` chose another.
const kernelset& current();
void use(const kernelset& set);

}  // namespace motifexport::emkernels
