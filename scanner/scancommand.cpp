/*
 * Runs one scan from the argument list to the written table. The arguments are settled first, then
 * the matrices and the sequences are read whole, and the background letters are fixed, since the
 * log-odds of every matrix are taken against them. After that the matrices go through in groups:
 * each group is made, scanned by scanstream, and its hits turned into rows as they arrive. Rows go
 * to the given stream, or to a .tsv and a .bed file when a prefix is set. Failures put a message
 * on `err` and end the run with a nonzero status.
 */
#include "scancommand.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backgrounds.h"
#include "fastarecords.h"
#include "freqfile.h"
#include "inputfile.h"
#include "matrixfiles.h"
#include "motifscan.h"
#include "outputfile.h"
#include "scanreport.h"
#include "status.h"
#include "textutil.h"
#include "threads.h"

namespace scanner {

namespace {

// Asked-for help goes to the output stream with status 0; a wrong number of files sends the same
// text to the error stream with status 1.
void usage(std::FILE* to) {
  std::fputs("Usage: mokaru scan MOTIFS SEQUENCES [--p P] [--background CODE] [--given-strand] [-o PREFIX]\n"
             "Scans the sequences (FASTA, plain or gzip) with every matrix of MOTIFS (MEME or\n"
             "TRANSFAC: the suite's own, JASPAR's or yours) and lists the windows whose p-value\n"
             "is P or less (default 1e-4), on both strands, as a table: motif_id, motif_alt_id,\n"
             "sequence_name, start, stop, strand, score (log-odds, bits), p-value, q-value\n"
             "(Benjamini-Hochberg over the motif's windows), matched_sequence.\n"
             "  --p P            the p-value threshold, above 0 and at most 1\n"
             "  --background C   letter frequencies of background C (its 6-mer file), not the\n"
             "                   sequences' own\n"
             "  --given-strand   the given strand only\n"
             "  -o PREFIX        the table to PREFIX.tsv and the hits as BED6 to PREFIX.bed, not\n"
             "                   to standard output\n",
             to);
}

// The hits held in memory, about (the rest wait on disk).
constexpr std::size_t heldhits = std::size_t{1} << 20;

// Names (first word of the header) and texts of every record.
bool readsequences(const std::string& path, std::vector<std::string>& names, std::vector<std::string>& texts,
                   std::FILE* err) {
  mokaru::inputfile f(path);
  if (!f.ok()) {
    std::fprintf(err, "mokaru scan: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  mokaru::recordreader records(f);
  std::string header, text;
  while (records.next(header, text)) {
    // The number is taken before the name is added, so it counts records from 1: a third record
    // with an empty header becomes "sequence3".
    const std::string word = mokaru::headerword(header, 0);
    names.push_back(word.empty() ? "sequence" + std::to_string(names.size() + 1) : word);
    texts.push_back(std::move(text));
  }
  // The loop above ends alike at the end of the file and on a read error, so this test must follow
  // it; otherwise a damaged file would pass as a shorter one.
  if (f.failed()) {
    mokaru::inputdamaged(path, f, err);
    return false;
  }
  if (names.empty()) {
    std::fprintf(err, "mokaru scan: %s holds no FASTA record\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int runscan(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> files;
  scansettings settings;
  std::string background, prefix;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      usage(out);
      return 0;
    }
    if (word == "--given-strand") {
      settings.bothstrands = false;
      continue;
    }
    if (word == "--p" || word == "--background" || word == "-o") {
      // The next argument is taken as the value whatever it looks like, even when it begins with a
      // dash.
      if (i + 1 >= argc) {
        return mokaru::fail(err, "mokaru scan: %s needs a value\n", word.c_str());
      }
      const char* v = argv[++i];
      if (word == "--p") {
        char* end = nullptr;
        settings.pthreshold = std::strtod(v, &end);
        // `end == v` catches text with no number and `*end` a trailing rest, as in "0.01x". The
        // range is tested in the negative so that "nan", which strtod accepts, is refused too.
        if (end == v || *end != '\0' || !(settings.pthreshold > 0.0 && settings.pthreshold <= 1.0)) {
          return mokaru::fail(err, "mokaru scan: --p takes a p-value above 0 and at most 1, not \"%s\"\n", v);
        }
      } else if (word == "--background") {
        background = mokaru::uppercase(v);
      } else {
        prefix = v;
      }
      continue;
    }
    // A lone "-" is not an option here; it counts as a file name.
    if (word.size() > 1 && word[0] == '-') {
      return mokaru::fail(err, "mokaru scan: unknown option %s\n", word.c_str());
    }
    files.push_back(word);
  }
  if (files.size() != 2) {
    usage(err);
    return 1;
  }
  std::vector<motifexport::knownmatrix> known;
  if (!motifexport::readmatrices(files[0], known, err)) return 1;
  std::vector<std::string> names, texts;
  if (!readsequences(files[1], names, texts, err)) return 1;
  // The views point into the strings of `texts`, so `texts` must stay unchanged until the last
  // group is scanned.
  const std::vector<std::string_view> views(texts.begin(), texts.end());

  std::array<double, 4> letters = letterfrequencies(views, settings.bothstrands);
  if (!background.empty()) {
    std::vector<double> counts;
    long long total = 0;
    const std::string path = mokaru::backgrounddir(background) + background + ".6.freq";
    const mokaru::freqread read = mokaru::readfreqfile(path, 4096, counts, total);
    // The tests run left to right, so `letters` is replaced only after the code holds no slash and
    // the file has been read well.
    if (background.find('/') != std::string::npos || !read.ok() || !mokaru::lettersfromsixmers(counts, letters)) {
      return mokaru::fail(err, "mokaru scan: no usable background %s (%s)\n", background.c_str(), path.c_str());
    }
    // Averages each letter with its complement: A 0.3 and T 0.2 both become 0.25. The reverse
    // matrix shares the p-values of the forward one, which holds only for such a background.
    if (settings.bothstrands) letters = strandletters(letters);
  }
  // Each letter's frequency is a divisor in the log-odds, so a zero cannot be used. Sequences of A
  // and T alone stop here unless --background supplies the other letters.
  for (double v : letters)
    if (!(v > 0.0)) {
      return mokaru::fail(err, "mokaru scan: the background lacks a letter; scores against it are not defined\n");
    }
  // The matrices a group at a time, each group's tables made, scanned and
  // written before the next, and the hits past a bound waiting on disk: a
  // scan's memory grows neither with the number of matrices nor with the
  // number of hits.
  mokaru::outputfile tsv, bed;
  std::FILE* tsvout = out;
  std::FILE* bedout = nullptr;
  if (!prefix.empty()) {
    // Both files are opened before any matrix is scanned, so a prefix that cannot be written ends
    // the run early.
    for (auto [file, suffix] : {std::pair<mokaru::outputfile*, const char*>{&tsv, ".tsv"}, {&bed, ".bed"}})
      if (!file->open(prefix + suffix, "w")) {
        std::fprintf(err, "\nCannot write file %s%s: %s\n", prefix.c_str(), suffix, std::strerror(errno));
        mokaru::explainopenfailure(errno, prefix + suffix, err);
        return 1;
      }
    tsvout = tsv.get();
    bedout = bed.get();
  }
  std::fputs(tsvheader, tsvout);
  const int threads = mokaru::threadcount();
  long long hits = 0;
  std::vector<long long> tests;
  for (std::size_t from = 0; from < known.size();) {
    // A group's tables stay under a size, and the hits of its matrices on a
    // piece of a long sequence under about `heldhits`.
    std::vector<scanmatrix> group;
    std::size_t bytes = 0;
    double piecehits = 0.0;
    // An empty group always takes one matrix, so the outer loop moves on even when a single matrix
    // exceeds a bound. The bounds are tested before adding, so a group may pass them by its last
    // matrix. At the default 1e-4 a matrix adds at most about 105 expected hits a strand (1048576
    // windows times 1e-4); at --p 1 one matrix can reach `heldhits` by itself and is then scanned
    // alone.
    for (; from < known.size() && (group.empty() || (bytes < groupbytes && piecehits < heldhits)); ++from) {
      const motifexport::knownmatrix& k = known[from];
      group.push_back(makematrix(k.id, k.name, k.rows, letters, settings));
      bytes += tablebytes(group.back());
      piecehits += expectedhits(group.back(), settings, static_cast<double>(piecewindows));
    }
    const bool scanned = scanstream(
        group, views, settings, threads,
        [&](const scanhit& h) {
          // `h.motif` counts within this group, not within `known`, so it must index `group`.
          const std::string row = tsvrow(h, group[h.motif], names[h.sequence], views[h.sequence]);
          std::fwrite(row.data(), 1, row.size(), tsvout);
          if (bedout != nullptr) {
            const std::string line = bedrow(h, group[h.motif], names[h.sequence]);
            std::fwrite(line.data(), 1, line.size(), bedout);
          }
          ++hits;
          // The callback never stops the scan, so a false result from scanstream can only mean
          // that the temporary file failed, and errno gives the reason.
          return true;
        },
        tests, heldhits);
    // Rows of earlier groups have already been handed to the output by now; a failure here does
    // not take them back.
    if (!scanned) {
      return mokaru::fail(err, "mokaru scan: the hits cannot wait in a temporary file (in TMPDIR, else /tmp): %s\n",
                          std::strerror(errno));
    }
  }
  // Without a prefix no summary is printed, and the status tells whether the last buffered rows
  // could be flushed.
  if (prefix.empty()) return std::fflush(out) == 0 ? 0 : 1;
  // The summary waits until both files have closed without error, as buffered rows may fail to
  // reach the disk only then.
  if (!tsv.close(err) || !bed.close(err)) return 1;
  std::fprintf(err, "mokaru scan: %lld hits of %zu motifs in %zu sequences, written to %s.tsv and %s.bed\n", hits,
               known.size(), names.size(), prefix.c_str(), prefix.c_str());
  return 0;
}

}  // namespace scanner
