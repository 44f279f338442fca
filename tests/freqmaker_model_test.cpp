// freqmaker's model backgrounds: the Markov-chain expected counts against a
// string-by-string reference, and the shuffled backgrounds a seed repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "dinucshuffle.h"
#include "freqtables.h"
#include "testsupport.h"

using testsupport::tempdir;

namespace {

testsupport::runresult freqmaker(const tempdir& dir, const std::vector<std::string>& args) {
  return testsupport::run(testsupport::program("freqmaker.out"), args, dir.path(), "freqmaker.out");
}

// The oligo names are read only to step over them, so the counts come back in file order and a
// comparison with referencefile also checks that the file lists its oligos in the order of
// alloligos. Reading stops at the first pair that does not parse, which leaves a shorter list.
std::vector<long long> filecounts(const std::string& text) {
  std::vector<long long> counts;
  std::istringstream in(text);
  std::string oligo;
  long long count;
  while (in >> oligo >> count) counts.push_back(count);
  return counts;
}

std::string reversecomplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  // Any letter other than A, C or G becomes A, so callers must pass upper-case A, C, G and T only,
  // as letterruns delivers them. AACG gives CGTT.
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// The runs of letters A, C, G, T of a FASTA text, upper-cased.
std::vector<std::string> letterruns(const std::string& fasta) {
  std::vector<std::string> runs;
  std::istringstream in(fasta);
  std::string line, run;
  // Empty runs are dropped, so several N's in a row, or a header right after an N, add nothing.
  auto flush = [&] {
    if (!run.empty()) runs.push_back(run);
    run.clear();
  };
  // The end of a line does not end a run: a sequence wrapped over several lines stays whole, and
  // only a header or another letter cuts it.
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      flush();
      continue;
    }
    for (char c : line) {
      const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (u == 'A' || u == 'C' || u == 'G' || u == 'T') run.push_back(u);
      else flush();
    }
  }
  // The last run has no header after it to close it.
  flush();
  return runs;
}

// Every oligo of `length` letters in code order.
std::vector<std::string> alloligos(int length) {
  // Starting from one empty string makes length 0 return a single empty oligo, which serves as the
  // only context of an order-0 chain. Each round appends A, C, G, T to every string in turn, so
  // length 2 runs AA, AC, AG, AT, CA and so on.
  std::vector<std::string> all{""};
  for (int k = 0; k < length; ++k) {
    std::vector<std::string> longer;
    for (const std::string& s : all)
      for (char b : std::string("ACGT")) longer.push_back(s + b);
    all = longer;
  }
  return all;
}

// The reference: substrings counted into a map, the chain and its expected
// counts computed letter by letter, the scale searched from the top down.
struct referencemodel {
  std::map<std::string, unsigned long long> windows;  // counts of every substring of the lengths used
  unsigned long long count(const std::string& s) const {
    auto it = windows.find(s);
    return it == windows.end() ? 0 : it->second;
  }
  unsigned long long windowsof(int length) const {
    unsigned long long n = 0;
    for (auto& [s, c] : windows)
      if (static_cast<int>(s.size()) == length) n += c;
    return n;
  }
};

// The set keeps a length from being counted twice: for K = 5, K + 1 is already 6. Length 0 is
// skipped, so the empty context of K = 0 has count 0.
referencemodel countreference(const std::string& fasta, int K, bool both) {
  referencemodel m;
  for (const std::string& run : letterruns(fasta))
    for (int length : std::set<int>{K, K + 1, 6, 8})
      for (std::size_t i = 0; length > 0 && i + length <= run.size(); ++i) {
        const std::string w = run.substr(i, length);
        ++m.windows[w];
        // A window that is its own reverse complement is counted twice here, so with both strands
        // the total for each length is exactly double that of one strand.
        if (both) ++m.windows[reversecomplement(w)];
      }
  return m;
}

// Returns the scaled counts in the order of alloligos and hands back through scale the power of
// ten used. p must be above 0, or an unseen context would divide by zero.
std::vector<long long> referencefile(const referencemodel& m, int K, int length, double p,
                                     int& scale) {
  std::map<std::string, double> start, next;
  double total = 0.0;
  for (const std::string& c : alloligos(K)) total += static_cast<double>(m.count(c)) + p;
  for (const std::string& c : alloligos(K))
    start[c] = K == 0 ? 1.0 : (static_cast<double>(m.count(c)) + p) / total;
  // Each row is divided by the sum of its own four K+1-mers, not by the count of the context,
  // because a context at the end of a run has no following letter. The four probabilities thus sum
  // to 1, and an unseen context gives p / 4p = 1/4 for each letter.
  for (const std::string& c : alloligos(K)) {
    double row = 0.0;
    for (char b : std::string("ACGT")) row += static_cast<double>(m.count(c + b)) + p;
    for (char b : std::string("ACGT")) next[c + b] = (static_cast<double>(m.count(c + b)) + p) / row;
  }
  std::vector<double> expected;
  const double windows = static_cast<double>(m.windowsof(length));
  for (const std::string& w : alloligos(length)) {
    double probability = start[w.substr(0, K)];
    // The substring is the K letters before position i plus letter i itself. For K = 2 and length
    // 6, the start probability of the first two letters is multiplied by four transitions.
    for (int i = K; i < length; ++i) probability *= next[w.substr(i - K, K + 1)];
    expected.push_back(windows * probability);
  }
  // The first scale whose sum fits an int is the largest one that does. With 1000 windows and no
  // rounding effects, 10^7 gives 10^10, too much, and 10^6 gives 10^9, so the scale is 6. The sum
  // is taken after rounding and raising to 1, since both can push it over the limit.
  for (scale = 15;; --scale) {
    std::vector<long long> counts;
    long long sum = 0;
    for (double e : expected) {
      // Rare oligos that would round to 0 are raised to 1, so no count in the file is zero.
      counts.push_back(std::max(1.0, std::round(e * std::pow(10.0, scale))));
      sum += counts.back();
    }
    if (sum <= INT_MAX) return counts;
  }
}

std::string randomfasta(std::mt19937& random) {
  // A skewed composition, lower case, N's and records too short for a window.
  const std::string letters = "AAAACCGTTTTTacgtN";
  std::uniform_int_distribution<int> records(1, 6), length(0, 400), letter(0, letters.size() - 1);
  std::string fasta;
  for (int r = records(random); r > 0; --r) {
    fasta += ">r" + std::to_string(r) + "\n";
    // n counts down, so the first line of a record has an odd length and later ones 70 letters:
    // 150 letters break after 11, then 81. Windows therefore have to be counted across line
    // breaks.
    for (int n = length(random); n > 0; --n) {
      fasta += letters[letter(random)];
      if (n % 70 == 0) fasta += "\n";
    }
    fasta += "\n";
  }
  return fasta;
}

TEST(MarkovBackground, ExpectedCountsMatchTheReferenceBitForBit) {
  std::mt19937 random(20261222);
  for (int K = 0; K <= 5; ++K) {
    for (bool both : {false, true}) {
      const std::string fasta = randomfasta(random);
      const int pseudocount = 1 + K % 3;
      tempdir dir;
      dir.write("in.fa", fasta);
      std::vector<std::string> args{"-m", std::to_string(K), "-p", std::to_string(pseudocount)};
      if (both) args.push_back("-b");
      args.insert(args.end(), {"BG", "in.fa"});
      auto r = freqmaker(dir, args);
      const referencemodel m = countreference(fasta, K, both);
      // Without a run of 8 letters there is no 8-mer to model, and the program must fail. Past
      // this point the shorter windows exist too, as K + 1 is at most 6.
      if (m.windowsof(8) == 0) {
        EXPECT_EQ(r.status, 1);
        continue;
      }
      ASSERT_EQ(r.status, 0) << r.err;
      int scale8 = 0, scale6 = 0;
      const auto eight = referencefile(m, K, 8, pseudocount, scale8);
      const auto six = referencefile(m, K, 6, pseudocount, scale6);
      EXPECT_EQ(filecounts(dir.read("FreqFiles/BG.8.freq")), eight) << "K " << K << " both " << both;
      EXPECT_EQ(filecounts(dir.read("FreqFiles/BG.6.freq")), six) << "K " << K << " both " << both;
      // The two lengths are scaled separately, so the message must report both powers of ten.
      const std::string scales = "windows times 10^" + std::to_string(scale8) + " and for " +
                                 std::to_string(m.windowsof(6)) + " 6-mer windows times 10^" +
                                 std::to_string(scale6);
      EXPECT_NE(r.err.find(scales), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("order-" + std::to_string(K) + " Markov chain fitted to " +
                           std::to_string(m.windowsof(K + 1)) + " " + std::to_string(K + 1) +
                           "-mer windows"),
                std::string::npos)
          << r.err;
    }
  }
}

// Model and shuffle files load through the finder's reader, and every table
// entry, the derived 10-mers included, is a positive finite probability.
TEST(MarkovBackground, ModelAndShuffleFilesLoadWithFinitePositiveTables) {
  tempdir dir;
  dir.write("in.fa", ">a\nAAAAAAAAAATTTTTTTTTTAAAAAATTTTTACGT\n>b\nATATATATATATATATCG\n");
  for (auto args : {std::vector<std::string>{"-m", "3", "M3", "in.fa"},
                    std::vector<std::string>{"-m", "0", "-b", "M0", "in.fa"},
                    std::vector<std::string>{"-s", "4", "--seed", "9", "SH", "in.fa"}}) {
    auto r = freqmaker(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    finder::runsettings s;
    // The background name is the argument just before in.fa, however many options precede it.
    s.organism = args[args.size() - 2];
    s.winlen = 12;
    finder::freqtables t;
    ASSERT_EQ(finder::readfreqs(s, t, stderr, dir.path() + "/FreqFiles/"), finder::proceed);
    for (const std::vector<double>* table : {&t.sixmers, &t.eightmers, &t.tenmers})
      for (double v : *table) ASSERT_TRUE(std::isfinite(v) && v > 0) << s.organism;
  }
}

// No in.fa is written to the directory, so getting exactly the option's message, with nothing else
// on the error stream, shows that the options were judged before the input was opened.
TEST(MarkovBackground, OptionsAreCheckedBeforeAnythingIsRead) {
  tempdir dir;
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const row rows[] = {
      {{"-m", "6", "BG", "in.fa"}, "freqmaker: -m takes a whole number from 0 to 5, not 6\n"},
      {{"--markov", "-1", "BG", "in.fa"}, "freqmaker: --markov takes a whole number from 0 to 5, not -1\n"},
      {{"-s", "0", "BG", "in.fa"}, "freqmaker: -s takes a whole number from 1 to 1000, not 0\n"},
      {{"--seed", "x", "-s", "2", "BG", "in.fa"},
       "freqmaker: --seed takes a whole number from 0 to 18446744073709551615, not x\n"},
      {{"-m", "2", "-s", "2", "BG", "in.fa"},
       "freqmaker: --markov and --shuffle are two kinds of background: choose one\n"},
      {{"--seed", "3", "BG", "in.fa"}, "freqmaker: --seed is the seed of --shuffle, which is not given\n"},
  };
  for (const row& r : rows) {
    auto result = freqmaker(dir, r.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, r.message);
  }
  auto version = freqmaker(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("freqmaker ") + MOKARU_VERSION + "\n");
}

TEST(FreqmakerShuffles, TheSeedGivesTheSameBackgroundAnywhere) {
  // splitmix64's published first output for seed 0.
  mokaru::randomsource zero(0);
  EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafULL);

  tempdir dir;
  dir.write("in.fa", ">a\nACGTTGCAAACGTAGCTAGCTAGGATCGANNACGTAGCTAGCTAGCTAGGGATC\n");
  // The three runs share one directory and need different names, or each would overwrite the files
  // compared below.
  auto first = freqmaker(dir, {"-s", "3", "--seed", "42", "S1", "in.fa"});
  auto again = freqmaker(dir, {"-s", "3", "--seed", "42", "S2", "in.fa"});
  auto other = freqmaker(dir, {"-s", "3", "--seed", "43", "S3", "in.fa"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(dir.read("FreqFiles/S1.8.freq"), dir.read("FreqFiles/S2.8.freq"));
  EXPECT_NE(dir.read("FreqFiles/S1.8.freq"), dir.read("FreqFiles/S3.8.freq"));
  // 3 shuffles of the two runs of 29 and 23 letters: 3 × (22 + 16) 8-mer windows.
  EXPECT_NE(first.err.find("3 dinucleotide shuffles of each (seed 42): 114 8-mer and 126 6-mer "
                           "windows counted on the strand as given"),
            std::string::npos)
      << first.err;
}

}  // namespace
