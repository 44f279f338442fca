/*
 * Turns FASTA records into the two background files of a species, one of 8-mers and one of 6-mers.
 * The command line fills an options value; makefiles then prepares a tally, reads the inputs into
 * it one record at a time, and checks the totals before it writes. A record is counted as it is or
 * replaced by its shuffles, and a Markov chain fitted to the input can put expected counts in
 * place of the raw ones. The tally is the state these steps share, and preparetally must run on it
 * before the first record is counted.
 */
#include "freqcounting.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "inputfile.h"
#include "alphabet.h"
#include "fastarecords.h"
#include "freqfile.h"
#include "markovmodel.h"
#include "outputfile.h"
#include "settings.h"
#include "status.h"

namespace freqmaker {

namespace {

// A, C, G, T of either case as 0 to 3, every other character -1.
int lettercode(char c) {
  const int b = mokaru::basecode(c);
  return b == mokaru::otherbase ? -1 : b;
}

// A decimal number from low to high, the whole word and nothing else.
bool wholenumber(const std::string& value, unsigned long long low, unsigned long long high,
                 unsigned long long& n) {
  // strtoull by itself would skip leading spaces and take a sign, turning -1 into a huge number,
  // so the first character must be a digit.
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  n = std::strtoull(value.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && n >= low && n <= high;
}

// Slides a window of W letters along the text, two bits per letter, keeping its code and that of
// its reverse complement up to date. W must be from 1 to 15: the shifts below are undefined for 0
// and for 16. Each count added is matched by one in windows, so the two totals agree.
void countlength(const std::string& s, bool bothstrands, oligocounts& c) {
  const int W = c.length;
  // The low 2W bits, 4095 for W = 6. Without the mask, letters that left the window would stay in
  // the code and index past the table.
  const std::uint32_t keep = (1u << (2 * W)) - 1;
  std::uint32_t code = 0, rc = 0;
  int valid = 0;  // letters A, C, G, T in a row so far
  for (char ch : s) {
    const int v = lettercode(ch);
    if (v < 0) {
      // code and rc keep their old bits: the W letters needed before the next count push them all
      // out.
      valid = 0;
      continue;
    }
    // With W = 2, A then C gives code 0·4 + 1 = 1 and rc 2·4 + 3 = 11, which is GT. A following G
    // gives 6 for both, since CG is its own reverse complement.
    code = ((code << 2) | static_cast<std::uint32_t>(v)) & keep;
    // The reverse complement of the window grows at its front.
    rc = (rc >> 2) | (static_cast<std::uint32_t>(3 - v) << (2 * (W - 1)));
    if (++valid >= W) {
      ++c.counts[code];
      ++c.windows;
      // A window that is its own reverse complement adds 2 to one entry, in line with the two
      // windows counted.
      if (bothstrands) {
        ++c.counts[rc];
        ++c.windows;
      }
    }
  }
}

constexpr std::uint64_t progressstep = 10000;

// Counts the record just read or skips it as a duplicate, and leaves sequence empty on both paths
// for the next one. records includes the duplicates.
void finishrecord(std::string& sequence, const options& o, tally& t, std::FILE* err) {
  ++t.records;
  if (t.records % progressstep == 0)
    std::fprintf(err, "freqmaker: %llu records read...\n", static_cast<unsigned long long>(t.records));
  if (o.unique) {
    for (char& c : sequence) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // seen belongs to the tally, so duplicates are found across input files too. It keeps a copy
    // of each distinct sequence, so memory grows with the input under --unique.
    if (!t.seen.insert(sequence).second) {
      ++t.duplicates;
      sequence.clear();
      return;
    }
  }
  countrecord(sequence, o, t);
  sequence.clear();
}

// The code becomes part of a file name, so neither '/' nor '.' may pass: SC_2 is taken, ../SC is
// refused.
bool plainname(const std::string& code) {
  if (code.empty() || code[0] == '.' || code[0] == '-') return false;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// Writes `text` as the new content of `path`, put in place only once it is
// complete (an older file of that name stays as it was after a failure).
bool writeinplace(const std::string& path, const std::string& text, std::FILE* err) {
  mokaru::outputfile f;
  if (!f.open(path, "wb")) {
    std::fprintf(err, "freqmaker: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), f.get());
  return f.close(err);
}

}  // namespace

// Two separate passes, so a run too short for one length still counts for the other: on one strand
// 10 letters give 3 8-mer and 5 6-mer windows, 7 letters give 0 and 2.
void countsequence(const std::string& sequence, bool bothstrands, tally& t) {
  countlength(sequence, bothstrands, t.eight);
  countlength(sequence, bothstrands, t.six);
}

// Must run once before counting: without it the model tables keep a length of 1 and random stays
// null, which countrecord dereferences under --shuffle. One generator serves the records of all
// files, so the order of the inputs changes the shuffles drawn.
void preparetally(const options& o, tally& t) {
  if (o.markov >= 0) {
    t.modelwindows = oligocounts(o.markov + 1);
    t.modelcontexts = oligocounts(o.markov);
  }
  if (o.shuffles > 0) t.random = std::make_unique<mokaru::randomsource>(o.seed);
}

// The 8-mer and 6-mer windows are counted even when a chain is to replace them, because their
// totals set the size of the expected counts. With shuffles, the record's own windows are not
// counted.
void countrecord(const std::string& sequence, const options& o, tally& t) {
  if (o.shuffles == 0) {
    countsequence(sequence, o.bothstrands, t);
    if (o.markov >= 0) {
      countlength(sequence, o.bothstrands, t.modelwindows);
      // An order-0 chain has no contexts, and countlength cannot take a length of 0.
      if (o.markov > 0) countlength(sequence, o.bothstrands, t.modelcontexts);
    }
    return;
  }
  // Each run of letters A, C, G, T is shuffled on its own: windows never
  // cross another character, and a shuffle keeps the run's dinucleotides.
  std::string run;
  // Three shuffles of a run of 10 letters add 9 8-mer windows on one strand. The run is then
  // emptied, or the next one would be joined to it across the character that parts them.
  auto shufflerun = [&] {
    for (std::uint64_t k = 0; k < o.shuffles; ++k)
      countsequence(mokaru::dinucleotideshuffle(run, *t.random), o.bothstrands, t);
    run.clear();
  };
  for (char ch : sequence) {
    const int v = lettercode(ch);
    if (v < 0) {
      if (!run.empty()) shufflerun();
    } else {
      run.push_back(mokaru::baseletters[v]);
    }
  }
  // No other character follows the last run to close it.
  if (!run.empty()) shufflerun();
}

// A failure can leave part of the file in the tally, so the caller must give the tally up, as
// makefiles does by stopping at the first failure.
int countfile(const std::string& path, const options& o, tally& t, std::FILE* err) {
  mokaru::inputfile in(path);
  if (!in.ok()) {
    return mokaru::fail(err, "freqmaker: cannot read input file %s: %s\n", path.c_str(), std::strerror(errno));
  }
  // Lines are read whole, NUL bytes included (a NUL is not a letter: it
  // breaks the windows that hold it, like any other character).
  mokaru::recordreader records(in);
  if (records.holdslines() && !records.startswithheader()) {
    return mokaru::fail(err, "freqmaker: %s is not a FASTA file: its first line is not a header line\n",
                        path.c_str());
  }
  std::string header, sequence;
  bool any = false;
  while (records.next(header, sequence)) {
    finishrecord(sequence, o, t, err);
    any = true;
  }
  // Asked before any is tested, so that a read error ahead of the first header is reported as such
  // and not as a file of the wrong format.
  if (in.failed()) {
    return mokaru::fail(err, "freqmaker: cannot read input file %s: %s\n", path.c_str(),
                        in.failure().c_str());
  }
  if (!any) {
    return mokaru::fail(err, "freqmaker: %s is not a FASTA file: it holds no header line\n", path.c_str());
  }
  return 0;
}

void usage(std::FILE* out) {
  // Named as the user calls it: freqmaker, or through mokaru.
  const std::string called = mokaru::readsettings().calledas;
  std::fprintf(out, "Usage: %s [options] speciescode input.fa [more.fa ...]\n",
               !called.empty() ? called.c_str() : "freqmaker");
  std::fputs(
      "\n"
      "Counts every 8-mer and 6-mer of A, C, G, T (case ignored; a window holding any\n"
      "other character is skipped) in the FASTA files, plain or gzip-compressed, and\n"
      "writes the background files <outdir>/<CODE>.8.freq and <outdir>/<CODE>.6.freq\n"
      "of the species.\n"
      "\n"
      "Options:\n"
      "  -o, --outdir DIR        directory of the two files (default: FreqFiles)\n"
      "  -b, --both-strands      count each window on both strands (default: as given)\n"
      "  -u, --unique            count each distinct record sequence once\n"
      "  -p, --pseudocount N     added to the count of every oligo, at least 1\n"
      "                          (default: 1); with --markov, to every count the\n"
      "                          chain is fitted to\n"
      "  -m, --markov K          write instead the expected counts under an order-K\n"
      "                          Markov chain (K from 0 to 5) fitted to the input,\n"
      "                          scaled by a power of ten to keep precision; with -b\n"
      "                          both strands are pooled\n"
      "  -s, --shuffle N         count instead N shuffles of each record that keep\n"
      "                          its dinucleotide counts (N from 1 to 1000)\n"
      "      --seed S            seed of the shuffles, a whole number (default: 1)\n"
      "  -h, --help              this text\n"
      "      --version           the version\n",
      out);
}

// Takes options and positional words in any order; the last value of a repeated option wins.
// --help and --version return 0 at once, so proceed has to differ from 0 for main to tell them
// apart. On an error, o may be partly filled.
int parseoptions(int argc, const char* const* argv, options& o, std::FILE* err) {
  std::vector<std::string> positional;
  bool seedgiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "-b" || a == "--both-strands") {
      o.bothstrands = true;
    } else if (a == "-u" || a == "--unique") {
      o.unique = true;
    } else if (a == "--version") {
      std::printf("freqmaker %s\n", MOKARU_VERSION);
      return 0;
    } else if (a == "-o" || a == "--outdir" || a == "-p" || a == "--pseudocount" || a == "-m" ||
               a == "--markov" || a == "-s" || a == "--shuffle" || a == "--seed") {
      if (i + 1 >= argc) {
        return mokaru::fail(err, "freqmaker: %s needs a value\n", a.c_str());
      }
      const std::string value = argv[++i];
      if (a == "-o" || a == "--outdir") {
        o.outdir = value;
      } else if (a != "-p" && a != "--pseudocount") {
        const bool markov = a == "-m" || a == "--markov";
        const bool shuffle = a == "-s" || a == "--shuffle";
        const unsigned long long low = markov ? 0 : shuffle ? 1 : 0;
        const unsigned long long high = markov ? 5 : shuffle ? 1000 : UINT64_MAX;
        unsigned long long n = 0;
        if (!wholenumber(value, low, high, n)) {
          return mokaru::fail(err, "freqmaker: %s takes a whole number from %llu to %llu, not %s\n",
                              a.c_str(), low, high, value.c_str());
        }
        if (markov) o.markov = static_cast<int>(n);
        else if (shuffle) o.shuffles = n;
        else {
          o.seed = n;
          seedgiven = true;
        }
      } else {
        unsigned long long n = 0;
        // With a pseudocount of 0, a context not met in the input would make fitchain divide 0 by
        // 0. The upper bound is the largest count the files take.
        if (!wholenumber(value, 1, INT_MAX, n)) {
          return mokaru::fail(err, "freqmaker: the pseudocount must be a whole number from 1 to %d, not %s\n",
                              INT_MAX, value.c_str());
        }
        o.pseudocount = n;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(err, "freqmaker: unknown option %s\n", a.c_str());
      usage(err);
      return 1;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) {
    usage(err);
    return 1;
  }
  if (o.markov >= 0 && o.shuffles > 0) {
    return mokaru::fail(err, "freqmaker: --markov and --shuffle are two kinds of background: choose one\n");
  }
  // The flag is needed because a given seed of 1 looks like the default.
  if (seedgiven && o.shuffles == 0) {
    return mokaru::fail(err, "freqmaker: --seed is the seed of --shuffle, which is not given\n");
  }
  if (!plainname(positional[0])) {
    return mokaru::fail(err,
                        "freqmaker: the species code \"%s\" is not a plain name (letters, digits, '_' and "
                        "'-' only)\n",
                        positional[0].c_str());
  }
  o.code = positional[0];
  for (char& c : o.code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  o.inputs.assign(positional.begin() + 1, positional.end());
  return mokaru::proceed;
}

namespace {

// Replaces the counted 8-mers and 6-mers by their scaled expected counts
// under the chain fitted to the model windows.
void applymodel(const options& o, tally& t, int& scale8, int& scale6) {
  // Needs the whole input counted and windows above 0, which expectedcounts divides by. The counts
  // are replaced, but windows keeps the numbers really counted, for the summary. For 1,000,000
  // 8-mer windows the scale starts at 5 and falls to 3: a total near 10^10 is over the limit of
  // 2147483647, one near 10^9 is not.
  const markovchain chain =
      fitchain(o.markov, t.modelwindows.counts, t.modelcontexts.counts, o.pseudocount);
  scaledcounts eight = expectedcounts(chain, 8, t.eight.windows);
  scaledcounts six = expectedcounts(chain, 6, t.six.windows);
  t.eight.counts = std::move(eight.counts);
  t.six.counts = std::move(six.counts);
  scale8 = eight.scale;
  scale6 = six.scale;
}

}  // namespace

// Nothing is written until the inputs have been read and the counts checked, so bad input leaves
// existing files as they were.
int makefiles(const options& o, std::FILE* err) {
  tally t;
  preparetally(o, t);
  for (const std::string& path : o.inputs)
    if (countfile(path, o, t, err) != 0) return 1;
  if (t.eight.windows == 0 || t.six.windows == 0) {
    return mokaru::fail(err,
                        "freqmaker: no countable window: the input holds no run of %d letters A, C, G, T\n",
                        t.eight.windows == 0 ? 8 : 6);
  }
  // A model's counts are already scaled within bounds, pseudocounts included.
  int scale8 = 0, scale6 = 0;
  if (o.markov >= 0) applymodel(o, t, scale8, scale6);
  const std::uint64_t added = o.markov >= 0 ? 0 : o.pseudocount;
  // Both tables are checked before either file is written. The sum is made in 64 bits, so a count
  // of 2147483647 with a pseudocount of 1 is seen as 2147483648 and refused instead of wrapping.
  for (const oligocounts* c : {&t.eight, &t.six}) {
    for (std::size_t code = 0; code < c->counts.size(); ++code) {
      if (c->counts[code] + added > static_cast<std::uint64_t>(INT_MAX)) {
        return mokaru::fail(err,
                            "freqmaker: the count of %s would be %llu, more than the format's largest "
                            "count 2147483647\n",
                            mokaru::packedletters(code, c->length).c_str(),
                            static_cast<unsigned long long>(c->counts[code] + added));
      }
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(o.outdir, ec);
  if (ec) {
    return mokaru::fail(err, "freqmaker: cannot create the folder %s: %s\n", o.outdir.c_str(),
                        ec.message().c_str());
  }
  const std::string eightname = o.outdir + "/" + o.code + ".8.freq";
  const std::string sixname = o.outdir + "/" + o.code + ".6.freq";
  for (const auto& [name, counts] : {std::pair{eightname, &t.eight}, std::pair{sixname, &t.six}})
    if (!writeinplace(name, mokaru::freqfiletext(counts->counts, counts->length, added), err)) return 1;
  const auto llu = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  const char* strands = o.bothstrands ? "both strands" : "the strand as given";
  // With shuffles, the window totals cover all the shuffles together, so they can be many times
  // those of the input itself.
  if (o.shuffles > 0) {
    std::fprintf(err,
                 "freqmaker: species %s: %llu records read, %llu duplicates skipped; %llu "
                 "dinucleotide shuffles of each (seed %llu): %llu 8-mer and %llu 6-mer windows "
                 "counted on %s; pseudocount %llu added to every oligo\n",
                 o.code.c_str(), llu(t.records), llu(t.duplicates), llu(o.shuffles), llu(o.seed),
                 llu(t.eight.windows), llu(t.six.windows), strands, llu(o.pseudocount));
  } else if (o.markov >= 0) {
    std::fprintf(err,
                 "freqmaker: species %s: %llu records read, %llu duplicates skipped; order-%d "
                 "Markov chain fitted to %llu %d-mer windows on %s (pseudocount %llu); written: "
                 "expected counts for %llu 8-mer windows times 10^%d and for %llu 6-mer windows "
                 "times 10^%d, rounded, at least 1\n",
                 o.code.c_str(), llu(t.records), llu(t.duplicates), o.markov,
                 llu(t.modelwindows.windows), o.markov + 1, strands, llu(o.pseudocount),
                 llu(t.eight.windows), scale8, llu(t.six.windows), scale6);
  } else {
    std::fprintf(err,
                 "freqmaker: species %s: %llu records read, %llu duplicates skipped; %llu 8-mer and "
                 "%llu 6-mer windows counted on %s; pseudocount %llu added to every oligo\n",
                 o.code.c_str(), llu(t.records), llu(t.duplicates), llu(t.eight.windows),
                 llu(t.six.windows), strands, llu(o.pseudocount));
  }
  std::fprintf(err, "freqmaker: wrote %s and %s\n", eightname.c_str(), sixname.c_str());
  return 0;
}

}  // namespace freqmaker
