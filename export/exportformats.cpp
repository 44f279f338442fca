/*
 * Turns one finished exportresult into the text of each export file: MEME and TRANSFAC matrices,
 * TSV tables, JSON, and BED and GFF3 sites. Each writer reads the result without changing it and
 * returns the whole file as a string, and writerof pairs a file suffix with its writer and with a
 * test of whether the result calls for that file. The writers share helpers that escape text for a
 * format, placesite, which moves a site to genome coordinates, and significance, which prints a
 * value from its log10 when the value itself has underflowed. Indices stored in the result are
 * mostly used unchecked, so its vectors must agree with each other.
 */
#include "exportformats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "textutil.h"

namespace motifexport {

namespace {

std::string number(double v) { return mokaru::formatted("%.3g", v); }

std::string linkedlist(const advisedmotif& m, const char* separator) {
  std::string out;
  for (const std::string& l : m.linked) out += (out.empty() ? "" : separator) + l;
  return out;
}

// "W<length>e<mismatches>", the run a motif comes from; a dyad's
// "dyad_<words>-N<spacer>-<words>e<mismatches>".
std::string runname(const advisedmotif& m) {
  // The two forms differ in what they name: a dyad of CGG, 11 free letters and CCG with no
  // mismatch gives dyad_CGG-N11-CCGe0, while a ten-letter motif with two gives W10e2.
  if (m.dyad) return "dyad_" + dyads::label(m.background.key) + "e" + std::to_string(m.errors);
  std::string name = "W";
  name += std::to_string(m.consensus.size());
  name += 'e';
  name += std::to_string(m.errors);
  return name;
}

// The length of the well-formed UTF-8 sequence that starts at s[i] (no
// overlong forms, surrogates or code points past U+10FFFF), 0 when none does.
std::size_t utf8length(const std::string& s, std::size_t i) {
  // Read as unsigned, because plain char may be signed and a lead byte such as 0xE2 would then
  // compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Four lead bytes narrow the second byte's range: E0 80 and F0 80 would start overlong forms, ED
  // A0 a surrogate, F4 90 a code point past the limit. A stray continuation byte, C0, C1 and F5
  // upwards match no case.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, low = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) n = 3;
  else if (c == 0xED) n = 3, high = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, low = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, high = 0x8F;
  else return 0;
  // Must come before the bytes after the first are read: a sequence cut off by the end of the
  // string counts as malformed.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  // Beyond the second byte the range is the same for every lead byte.
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

// A JSON string of valid UTF-8: a byte that is not part of a well-formed
// UTF-8 sequence becomes U+FFFD, the replacement character.
std::string jsonstring(const std::string& s) {
  std::string out = "\"";
  // The loop has no step of its own: each branch moves i on, by the whole sequence or by one byte.
  // A new branch must do so too, or the loop never ends.
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = utf8length(s, i);
    // Only the one bad byte is replaced, and reading resumes at the next: E2 followed by the
    // letter A gives the replacement character and then A, so no good text is swallowed.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (n > 1) {
      out.append(s, i, n);
      i += n;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
      ++i;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out + "\"";
}

// A number JSON accepts: finite values as they are, others as null.
std::string jsonnumber(double v) { return std::isfinite(v) ? mokaru::formatted("%.6g", v) : "null"; }

// A value on one line inside double quotes (a BED track line has no escape,
// the MEME background line none either): double quotes become single ones,
// control characters blanks.
std::string plainvalue(std::string s) {
  // Replaces byte for byte, so the length stays the same. Bytes from 0x80 up are left alone, which
  // keeps UTF-8 names whole.
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') c = '\'';
    else if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return s;
}

// GFF3 column 1: letters, digits and .:^*$@!+_?-| stand as they are.
std::string gffseqid(const std::string& s) {
  // The test is true for a byte that stands unescaped. Zero has to be excluded by hand, since
  // strchr also finds the zero that ends its string and would let it through.
  return mokaru::percentescaped(s, [](unsigned char c) {
    return std::isalnum(c) || (c != 0 && std::strchr(".:^*$@!+_?-|", c) != nullptr);
  });
}

// GFF3 attribute values escape their separators, '%', and control bytes.
std::string gffvalue(const std::string& s) {
  // Blanks and bytes from 0x80 up stand as they are, so a UTF-8 name stays readable in the
  // attributes column. The percent sign is escaped as well, or a reader could not tell it from an
  // escape.
  return mokaru::percentescaped(s, [](unsigned char c) {
    return c >= 0x20 && c != 0x7F && std::strchr(";=&,%", c) == nullptr;
  });
}

std::string strandsof(const exportresult& r) { return r.bothstrands ? "both strands" : "the given strand"; }

}  // namespace

// With no families the result is the header alone. Each family becomes a MOTIF line, a line of
// matrix facts and one row of four probabilities for each column.
std::string memefile(const exportresult& r) {
  std::string out = "MEME version 4\n\nALPHABET= ACGT\n\n";
  out += r.bothstrands ? "strands: + -\n\n" : "strands: +\n\n";
  out += "Background letter frequencies (from " + plainvalue(r.lettersource) + ")\n";
  out += "A " + mokaru::formatted("%.4f", r.letters[0]) + " C " + mokaru::formatted("%.4f", r.letters[1]) + " G " +
         mokaru::formatted("%.4f", r.letters[2]) + " T " + mokaru::formatted("%.4f", r.letters[3]) + "\n";
  std::vector<std::string> used;
  for (const familyrow& m : r.motifs) {
    // A family's name: its refined consensus (made unique), then the seed
    // it was refined from and the seed's run.
    std::string name = m.consensus;
    // The first family with a consensus keeps it bare; a later one with the same letters, at erank
    // 4 say, becomes TGACTCA_4.
    if (std::find(used.begin(), used.end(), name) != used.end()) name += "_" + std::to_string(m.erank);
    used.push_back(name);
    out += "\nMOTIF " + name + " seed_" + seedof(r, m).consensus + "_" + runname(seedof(r, m));
    // Joined by a comma without a blank, because white space would split the motif line into
    // further fields.
    if (!m.linked.empty()) out += "_members:" + linkedlist(m, ",");
    // w is the consensus's length while the rows come from motifprofile, so the two must have the
    // same number of columns.
    out += "\nletter-probability matrix: alength= 4 w= " + std::to_string(m.consensus.size()) + " nsites= " +
           std::to_string(m.sites.size()) +
           " E= " + significance(m.evalue, m.log10e, "%.2e", 3) + "\n";
    for (const auto& column : motifprofile(m)) {
      // The pattern brings its own leading blank, so the row needs no separators.
      for (int b = 0; b < 4; ++b) out += mokaru::formatted(" %.6f", column[b]);
      out += "\n";
    }
  }
  return out;
}

// Writes one record for each family, closed by the // line. The accession joins the family's erank
// to its seed's consensus, while the ID is the refined consensus, which two families may share.
std::string transfacfile(const exportresult& r) {
  std::string out;
  for (const familyrow& m : r.motifs) {
    out += "AC  M" + std::to_string(m.erank) + "_" + seedof(r, m).consensus + "\nXX\n";
    out += "ID  " + m.consensus + "\nXX\n";
    out += "DE  " + m.consensus + " refined from " + seedof(r, m).consensus + " " + runname(seedof(r, m)) +
           " E-value " + significance(m.evalue, m.log10e) + "\nXX\n";
    out += "P0      A      C      G      T\n";
    // A refined matrix is written as its probabilities times its sites.
    const double sites = std::max<double>(1.0, static_cast<double>(m.sites.size()));
    // The factor is at least 1, so a family without sites shows its bare probabilities instead of
    // rows of zeros. With 40 sites a probability of 0.25 is written as 10.000. The consensus must
    // have a letter for every row, as it fills the last column.
    for (std::size_t j = 0; j < m.probabilities.size(); ++j) {
      char row[128];
      std::snprintf(row, sizeof row, "%02zu %8.3f %8.3f %8.3f %8.3f      %c\n", j + 1, m.probabilities[j][0] * sites,
                    m.probabilities[j][1] * sites, m.probabilities[j][2] * sites, m.probabilities[j][3] * sites,
                    m.consensus[j]);
      out += row;
    }
    out += "XX\n";
    if (!m.linked.empty()) out += "CC  members: " + linkedlist(m, ", ") + "\n";
    out += "CC  sequences with a site: " + std::to_string(m.strong) + " of " +
           std::to_string(r.names.size()) + "; p-value " + significance(m.pvalue, m.log10p) + "\nXX\n//\n";
  }
  return out;
}

// Where a site lies: on the sequence itself, or, for a header whose first
// word names a genome region, in the genome's coordinates (a region of the
// minus strand is read reversed). The styles read:
//   "chr:start-end", as `bedtools getfasta` writes it: 0-based start,
//     optionally "(+)" or "(-)" after it and "name::" before it;
//   "db_chrom_start_end_strand", as UCSC's sequence download names a region
//     (its "range=chrom:start-end", 1-based; the chromosome may hold "_");
//   "chrom:start..end:strand", as Ensembl names one: 1-based, strand 1 or -1.
struct placement {
  // The sequence's own name as it stands when no region could be read from it, otherwise the
  // region's chromosome.
  std::string chrom;
  long long start = 0;  // 0-based
  // Exclusive: a site of seven letters starting at 10 ends at 17.
  long long end = 0;
  // The strand in the coordinates given here, so a site found forward on a minus-strand region is
  // reversed.
  bool reverse = false;
};

// The region a header's first word names, when it names one.
struct genomeregion {
  std::string chrom;
  long long start = 0, end = 0;  // 0-based, end exclusive
  bool minus = false;
};

// Guards the std::stoll calls in regionof: an empty string or other characters would make it
// throw, and at most 15 digits always fit in a long long.
bool alldigits(const std::string& t) {
  return !t.empty() && t.size() < 16 && t.find_first_not_of("0123456789") == std::string::npos;
}

// Tries the three styles in turn and reads the first whose mark is present; a name with that mark
// but a bad remainder is refused, not tried as the next style. g may have been filled in even when
// the answer is false, so a caller must look at it only on true.
bool regionof(const std::string& name, genomeregion& g) {
  // Ensembl: chrom:start..end:strand.
  if (const std::size_t dots = name.find(".."); dots != std::string::npos) {
    // The colon nearest before the dots ends the chromosome and the last colon starts the strand:
    // chr1:101..200:-1 gives chr1, start 100, end 200, minus.
    const std::size_t colon = name.rfind(':', dots), last = name.rfind(':');
    if (colon == std::string::npos || colon == 0 || last <= dots) return false;
    const std::string from = name.substr(colon + 1, dots - colon - 1), to = name.substr(dots + 2, last - dots - 2),
                      strand = name.substr(last + 1);
    // The digit tests stand first so that stoll never sees bad text. A start of 0 is refused,
    // since this style counts from 1.
    if (!alldigits(from) || !alldigits(to) || (strand != "1" && strand != "-1") || std::stoll(from) < 1) return false;
    g = {name.substr(0, colon), std::stoll(from) - 1, std::stoll(to), strand == "-1"};
    return g.end > g.start;
  }
  // UCSC: db_chrom_start_end_strand.
  if (name.size() > 2 && name[name.size() - 2] == '_' && (name.back() == '+' || name.back() == '-')) {
    // Read from the right, because the chromosome may hold underscores itself:
    // hg38_chr1_random_101_200_+ finds 200, then 101, and leaves chr1_random between the first
    // underscore and the one at b. The test for e == 0 keeps e - 1 from wrapping round.
    const std::size_t e = name.rfind('_', name.size() - 3), b = e == std::string::npos || e == 0 ? std::string::npos : name.rfind('_', e - 1);
    const std::size_t db = name.find('_');
    // When the first underscore is also the one before the start, as in chr1_101_200_+, no part is
    // left for the assembly and the name is refused.
    if (b == std::string::npos || db >= b) return false;
    const std::string from = name.substr(b + 1, e - b - 1), to = name.substr(e + 1, name.size() - 2 - e - 1);
    if (!alldigits(from) || !alldigits(to) || std::stoll(from) < 1) return false;
    g = {name.substr(db + 1, b - db - 1), std::stoll(from) - 1, std::stoll(to), name.back() == '-'};
    return !g.chrom.empty() && g.end > g.start;
  }
  // bedtools: [name::]chrom:start-end[(strand)].
  std::string region = name;
  // Everything up to the last double colon is the feature's name: peak7::chr2:500-700(-) leaves
  // chr2:500-700(-), which gives start 500, end 700 and minus.
  const std::size_t named = region.rfind("::");
  if (named != std::string::npos) region = region.substr(named + 2);
  char strand = '+';
  // Another character between the brackets refuses the name rather than passing for plus.
  if (region.size() > 3 && region.back() == ')' && region[region.size() - 3] == '(') {
    strand = region[region.size() - 2];
    if (strand != '+' && strand != '-') return false;
    region.resize(region.size() - 3);
  }
  // The last colon and last dash are taken, so a chromosome name may contain either. Requiring the
  // dash two past the colon, and something after it, means that neither number is empty.
  const std::size_t colon = region.rfind(':'), dash = region.rfind('-');
  if (colon == std::string::npos || colon == 0 || dash == std::string::npos || dash < colon + 2 ||
      dash + 1 >= region.size())
    return false;
  const std::string from = region.substr(colon + 1, dash - colon - 1), to = region.substr(dash + 1);
  if (!alldigits(from) || !alldigits(to)) return false;
  g = {region.substr(0, colon), std::stoll(from), std::stoll(to), strand == '-'};
  // An empty region such as chr1:5-5 passes here, unlike in the two styles above. No letter fits
  // in it, so placesite falls back to the sequence's own coordinates.
  return g.end >= g.start;
}

// Judges the form of the name alone: placesite can still keep sequence coordinates for a name
// accepted here, when a site reaches past the region.
bool namesregion(const std::string& name) {
  genomeregion g;
  return regionof(name, g);
}

// Starts from the site's place on the sequence, turning its 1-based position into a 0-based start,
// and moves it to the genome only if the name gives a region long enough to hold it.
placement placesite(const std::string& name, const site& s, std::size_t length) {
  placement p{name, s.position - 1, s.position - 1 + static_cast<long long>(length), s.reverse};
  genomeregion g;
  if (!regionof(name, g) || p.end > g.end - g.start) return p;  // not a region, or too short for the site
  p.chrom = g.chrom;
  if (!g.minus) {
    // On a plus region of 100 to 200, a seven-letter site at position 11 lies at 110 to 117.
    p.start = g.start + s.position - 1;
    p.end = p.start + static_cast<long long>(length);
  } else {
    // A minus region's first letter is its last genome base, so positions count down from the end:
    // in the same region of 100 to 200, position 11 with seven letters gives end 190 and start
    // 183.
    p.end = g.end - (s.position - 1);
    p.start = p.end - static_cast<long long>(length);
    // Two reversals cancel: a site on the reverse strand of a minus region reads forward on the
    // genome.
    p.reverse = !s.reverse;
  }
  return p;
}

std::string bedfile(const exportresult& r) {
  // Chooses only the track's description; how a site is scored is decided for each site below.
  const bool refined = !r.motifs.empty();
  std::string out = "track name=\"" + plainvalue(r.input) + " sites\" description=\"" +
                    (refined ? std::string("sites of the motif families' refined matrices (score 100 x -log10 p, "
                                           "at most 1000)")
                             : std::string("best occurrences of the advised motifs (name motif:strong for a match "
                                           "of 90 % or more; score 10 x match)")) +
                    "\" useScore=1\n";
  for (const familyrow& m : r.motifs)
    for (const site& s : m.sites) {
      const placement p = placesite(r.names[s.sequence], s, m.consensus.size());
      // A negative p-value marks a site that carries a percentage instead. A p-value of 1e-4
      // scores 400 and one of 1e-12 would score 1200 but is capped at 1000; the floor of 1e-300
      // keeps the logarithm finite for a p-value of 0. Without a p-value, a match of 95.5 % scores
      // 955.
      const int score = s.pvalue >= 0 ? static_cast<int>(std::min(1000L, std::lround(-100.0 * std::log10(std::max(s.pvalue, 1e-300)))))
                                      : static_cast<int>(std::lround(s.percentage * 10));
      out += mokaru::tsvfield(p.chrom) + "\t" + std::to_string(p.start) + "\t" + std::to_string(p.end) + "\t" + m.consensus +
             (s.pvalue >= 0 ? "" : s.strong ? ":strong" : ":weak") + "\t" + std::to_string(score) + "\t" +
             (p.reverse ? "-" : "+") + "\n";
    }
  // The answer's rows of known clusters alone: their best member's best site
  // in each sequence, named by the member.
  for (const answerrow& a : r.answer) {
    // A row with a family already has its sites written by the loop above, and a row without a
    // best member has nothing to look up.
    if (a.family >= 0 || a.best < 0) continue;
    const knownresult& k = r.known[a.best];
    for (std::size_t q = 0; q < k.bestof.size(); ++q) {
      // beststarts counts from 0 while a site's position counts from 1, as placesite expects,
      // hence the + 1. The strands may be shorter than the list of sequences; a missing one is
      // taken as forward.
      const site x{k.bestof[q], k.beststarts[q] + 1, q < k.bestreverse.size() && k.bestreverse[q] != 0, 100.0, true};
      const placement p = placesite(r.names[x.sequence], x, k.columns.size());
      // These sites all get the top score of 1000, as no score of their own is used.
      out += mokaru::tsvfield(p.chrom) + "\t" + std::to_string(p.start) + "\t" + std::to_string(p.end) + "\tknown:" +
             plainvalue(k.name) + "\t1000\t" + (p.reverse ? "-" : "+") + "\n";
    }
  }
  return out;
}

// Lists the families' sites only; the known clusters' sites that bedfile adds have no lines here.
std::string gfffile(const exportresult& r) {
  std::string out = "##gff-version 3\n";
  // Runs on across the families, so an ID is never used twice in the file.
  int id = 0;
  for (const familyrow& m : r.motifs)
    for (const site& s : m.sites) {
      const placement p = placesite(r.names[s.sequence], s, m.consensus.size());
      // GFF3 counts from 1 and includes the end, so only the start moves: 110 to 117 becomes 111
      // to 117, the same seven bases. Column 6 holds the site's score if it has a p-value, else
      // its percentage.
      out += gffseqid(p.chrom) + "\tmokaru\tTF_binding_site\t" + std::to_string(p.start + 1) + "\t" +
             std::to_string(p.end) + "\t" + mokaru::formatted("%.2f", s.pvalue >= 0 ? s.score : s.percentage) + "\t" +
             (p.reverse ? "-" : "+") + "\t.\t" + "ID=site" + std::to_string(++id) + ";Name=" + gffvalue(m.consensus) +
             ";motif=" + gffvalue(m.consensus);
      // Follows the same sign test as the score column, so the attributes explain the number given
      // there.
      if (s.pvalue >= 0)
        out += ";pvalue=" + mokaru::formatted("%.3g", s.pvalue) + ";posterior=" + mokaru::formatted("%.3f", s.posterior) + "\n";
      else
        out += ";match=" + mokaru::formatted("%.2f", s.percentage) + ";strong=" + (s.strong ? "true" : "false") + "\n";
    }
  return out;
}

// The one description of the held-out test, used by the comment line of tsvfile and, when no test
// was made, as the reason in the JSON. A reason stored in the result goes before the general
// sentence.
std::string heldoutabout(const exportresult& r) {
  const heldoutsummary& h = r.heldout;
  if (!h.made)
    return h.why.empty() ? std::string("not made (mokaru makes it; --no-heldout leaves it out); rows by E-value")
                         : h.why;
  return h.method + ": each row's matrix found and refined by the same analysis of the other sequences, its "
         "sites (a window of p-value 1e-4 or less) counted in the " + std::to_string(h.sequences) +
         " held-out sequences against " + std::to_string(h.shuffled) +
         " dinucleotide shuffles of them" +
         (h.controls > 0 ? " and against the " + std::to_string(h.controls) +
                               " control sequences left out alike (the larger p-value of the two)"
                         : std::string()) +
         ", pooled over the " + std::to_string(h.tested) + " tested part" + (h.tested == 1 ? "" : "s") + " (" +
         std::to_string(h.searched) +
         " of whose analyses found a motif); one-sided Fisher exact test; held-out E-value = p-value x rows; "
         "rows by held-out E-value";
}

// The test as a whole, once a file; the overload below gives one motif's own outcome.
static std::string heldoutjson(const exportresult& r) {
  const heldoutsummary& h = r.heldout;
  if (!h.made) return "{\"made\": false, \"why\": " + jsonstring(heldoutabout(r)) + "}";
  return "{\"made\": true, \"method\": " + jsonstring(h.method) + ", \"parts\": " + std::to_string(h.parts) +
         ", \"tested_parts\": " + std::to_string(h.tested) + ", \"parts_with_motifs\": " +
         std::to_string(h.searched) + ", \"sequences\": " + std::to_string(h.sequences) +
         ", \"control_sequences\": " + std::to_string(h.controls) + ", \"shuffled_sequences\": " +
         std::to_string(h.shuffled) + "}";
}

static std::string heldoutjson(const heldoutvalue& h) {
  // An untested motif gives null, which keeps it apart from a tested one whose counts are all 0.
  if (!h.tested) return "null";
  // The control fields are left out altogether unless two controls were used, so a reader must not
  // count on them. The log10 fields carry the size of a value too small for the reader's own
  // number type.
  return "{\"status\": " + jsonstring(heldoutstatus(h)) + ", \"strong_sequences\": " +
         std::to_string(h.holding) + ", \"sequences\": " + std::to_string(h.sequences) +
         ", \"shuffled_strong\": " + std::to_string(h.shuffledholding) + ", \"shuffled_sequences\": " +
         std::to_string(h.shuffled) +
         (h.twocontrols ? ", \"control_strong\": " + std::to_string(h.controlholding) + ", \"control_sequences\": " +
                              std::to_string(h.controls)
                        : std::string()) +
         ", \"found_in\": " + std::to_string(h.found) + ", \"p_value\": " +
         significance(h.pvalue, h.log10p, "%.6g", 6) + ", \"e_value\": " +
         significance(h.evalue, h.log10e, "%.6g", 6) + ", \"log10_p_value\": " + jsonnumber(h.log10p) +
         ", \"log10_e_value\": " + jsonnumber(h.log10e) + "}";
}

static std::string answerjson(const exportresult& r) {
  std::string out = "[";
  for (const answerrow& a : r.answer) {
    // The separator goes by the rank and not by the loop, so the rows must come in rank order from
    // 1, as makeanswer leaves them.
    out += std::string(a.rank > 1 ? ",\n    " : "\n    ") + "{\"rank\": " + std::to_string(a.rank) +
           ", \"support\": " + jsonstring(supportof(a)) + ", \"consensus\": " + jsonstring(a.consensus) +
           ", \"e_value\": " + significance(a.evalue, a.log10e, "%.6g", 6) + ", \"log10_e_value\": " +
           jsonnumber(a.log10e) + ", \"e_value_of\": " + jsonstring(a.how) + ", \"sequences\": " +
           std::to_string(a.sequences) + ", \"of\": " + std::to_string(a.total) + ", \"control_sequences\": " +
           std::to_string(a.controlsequences) + ", \"control_of\": " + std::to_string(a.controls) +
           ", \"factor_family\": " + jsonstring(a.label) + ", \"names\": [";
    for (std::size_t k = 0; k < a.names.size(); ++k) out += (k ? ", " : "") + jsonstring(a.names[k]);
    // a.family and a.best are indices into the result, with -1 for none. The family is written as
    // its erank, the number the other files show, and a missing one as null.
    out += "], \"family_rank\": " + (a.family >= 0 ? std::to_string(r.motifs[a.family].erank) : std::string("null")) +
           ", \"best_known_id\": " + (a.best >= 0 ? jsonstring(r.known[a.best].id) : std::string("null")) + "}";
  }
  return out + (r.answer.empty() ? "]" : "\n  ]");
}

// Writes comment lines that start with #, a header, then one row for each family. A row must have
// as many cells as the header, so absent values are written as bare tabs and a new column needs
// changes in both places.
std::string tsvfile(const exportresult& r) {
  std::string out = "# input: " + mokaru::tsvfield(r.input) + "; " + std::to_string(r.names.size()) +
                    " sequences, " + strandsof(r) + "\n";
  const bool refined = !r.motifs.empty();
  if (refined)
    out += "# significance: one row per motif family, its matrix refined on the input (zero or one site per "
           "sequence, order-2 Markov background of " + mokaru::tsvfield(r.refinementbackground) +
           "); input sequences holding a window of p-value 1e-4 or less for the refined matrix against control "
           "sequences holding one; control: " + mokaru::tsvfield(r.control) + ", " + std::to_string(r.controlsequences) +
           " sequences; one-sided Fisher exact test; E-value = p-value x " + std::to_string(r.motifs.size()) +
           " families tested\n";
  else
    out += "# significance: input sequences with a strong site (match of 90 % or more) against " +
           std::string("control sequences with one, each set with its own matrix from its windows within "
                       "the run's mismatches; control: ") +
           mokaru::tsvfield(r.control) + ", " + std::to_string(r.controlsequences) +
           " sequences; one-sided Fisher exact test; E-value = p-value x " + std::to_string(r.motifs.size()) +
           " motifs tested\n";
  out += "# known factors: " + mokaru::tsvfield(r.matrixsource) + "\n";
  out += "# held-out test: " + mokaru::tsvfield(heldoutabout(r)) + "\n";
  // Without a date the whole run line is left out, background and command included.
  if (!r.date.empty())
    out += "# run: " + r.date + "; background: " +
           mokaru::tsvfield(r.species.empty() ? std::string("none named") : r.species) +
           (r.backgroundfolder.empty() ? std::string() : " from " + mokaru::tsvfield(r.backgroundfolder)) + "; command: " +
           mokaru::tsvfield(r.command.empty() ? std::string("not known") : r.command) + "\n";
  out += "erank\tconsensus\tW\te\trun_score\trun_rank\tadvice_order\tsites\tstrong_sequences\t"
         "sequences\tcontrol_strong\tcontrol_sequences\tp_value\te_value";
  // Three groups of six columns, in the order in which the loop over matches fills them.
  for (int k = 1; k <= 3; ++k) {
    const std::string p = "\tmatch" + std::to_string(k) + "_";
    for (const char* column : {"id", "name", "offset", "strand", "similarity", "p_value"}) {
      out += p;
      out += column;
    }
  }
  out += "\tseed\tmembers\tcentrality_p\tcentral_window\theldout_status\theldout_strong\theldout_sequences\t"
         "heldout_shuffled_strong\theldout_shuffled_sequences\theldout_control_strong\theldout_control_sequences\t"
         "heldout_found_in\theldout_p_value\theldout_e_value\n";
  for (const familyrow& m : r.motifs) {
    out += std::to_string(m.erank) + "\t" + m.consensus + "\t" + std::to_string(m.consensus.size()) +
           "\t" + std::to_string(m.errors) + "\t" + mokaru::formatted("%.2f", m.score) + "\t" +
           std::to_string(m.rank) + "\t" + std::to_string(m.advice) + "\t" +
           std::to_string(m.sites.size()) + "\t" + std::to_string(m.strong) + "\t" +
           std::to_string(r.names.size()) + "\t" + std::to_string(m.controlstrong) + "\t" +
           std::to_string(r.controlsequences) + "\t" + significance(m.pvalue, m.log10p) + "\t" +
           significance(m.evalue, m.log10e);
    // The table has room for three matches: a family with one gets twelve empty cells and a fourth
    // match is not shown, while jsonfile lists them all.
    for (std::size_t k = 0; k < 3; ++k) {
      if (k < m.matches.size()) {
        const factormatch& f = m.matches[k];
        for (const std::string& cell : {mokaru::tsvfield(f.id), mokaru::tsvfield(f.name), std::to_string(f.offset),
                                        std::string(1, f.strand), mokaru::formatted("%.3f", f.similarity),
                                        number(f.pvalue)}) {
          out += '\t';
          out += cell;
        }
      } else {
        out += "\t\t\t\t\t\t";
      }
    }
    // The advised motifs of the family as consensus/W/e, the seed first.
    std::string members;
    // m.members holds indices into r.members. A seven-letter member found with one mismatch reads
    // TGACTCA/7/1.
    for (int k : m.members) {
      const advisedmotif& x = r.members[k];
      members += (members.empty() ? "" : ",") + x.consensus + "/" + std::to_string(x.consensus.size()) + "/" +
                 std::to_string(x.errors);
    }
    // An untested centrality yields a lone tab, which together with the tabs around it leaves both
    // of its cells empty.
    out += "\t" + seedof(r, m).consensus + "\t" + members + "\t" +
           (m.centred.tested ? logvalue(m.centred.log10p) + "\t" + std::to_string(m.centred.window) : "\t") + "\t" +
           heldoutstatus(m.heldout);
    const heldoutvalue& h = m.heldout;
    // With a single control the two control cells stay empty but keep their places, so found_in
    // and the values after it do not shift.
    if (h.tested)
      out += "\t" + std::to_string(h.holding) + "\t" + std::to_string(h.sequences) + "\t" +
             std::to_string(h.shuffledholding) + "\t" + std::to_string(h.shuffled) + "\t" +
             (h.twocontrols ? std::to_string(h.controlholding) + "\t" + std::to_string(h.controls) : std::string("\t")) +
             "\t" + std::to_string(h.found) +
             "\t" + significance(h.pvalue, h.log10p) + "\t" + significance(h.evalue, h.log10e) + "\n";
    else
      out += "\t\t\t\t\t\t\t\t\t\n";
  }
  return out;
}

// Builds the JSON text by hand in a fixed order of keys: strings go through jsonstring and plain
// doubles through jsonnumber, which turns a value that is not finite into null.
std::string jsonfile(const exportresult& r) {
  std::string out = "{\n  \"input\": " + jsonstring(r.input) + ",\n  \"species\": " +
                    jsonstring(r.species) + ",\n  \"strands\": " + (r.bothstrands ? "2" : "1") +
                    ",\n  \"sequences\": " + std::to_string(r.names.size()) +
                    ",\n  \"control\": {\"description\": " + jsonstring(r.control) +
                    ", \"sequences\": " + std::to_string(r.controlsequences) +
                    "},\n  \"heldout_test\": " + heldoutjson(r) +
                    ",\n  \"known_factors\": " + jsonstring(r.matrixsource) +
                    ",\n  \"answer\": " + answerjson(r) +
                    ",\n  \"motifs_tested\": " + std::to_string(r.motifs.size()) +
                    ",\n  \"motifs\": [";
  for (std::size_t k = 0; k < r.motifs.size(); ++k) {
    const familyrow& m = r.motifs[k];
    out += k == 0 ? "\n" : ",\n";
    out += "    {\"erank\": " + std::to_string(m.erank) + ", \"consensus\": " + jsonstring(m.consensus) +
           ", \"W\": " + std::to_string(m.consensus.size()) + ", \"e\": " + std::to_string(m.errors) +
           ", \"run_score\": " + jsonnumber(m.score) + ", \"run_rank\": " + std::to_string(m.rank) +
           ", \"advice_order\": " + std::to_string(m.advice) + ",\n     \"linked\": [";
    for (std::size_t l = 0; l < m.linked.size(); ++l)
      out += (l ? ", " : "") + jsonstring(m.linked[l]);
    out += "],\n     \"strong_sequences\": " + std::to_string(m.strong) +
           ", \"control_strong\": " + std::to_string(m.controlstrong) +
           ", \"p_value\": " + significance(m.pvalue, m.log10p, "%.6g", 6) +
           ", \"e_value\": " + significance(m.evalue, m.log10e, "%.6g", 6) + ", \"log10_p_value\": " +
           jsonnumber(m.log10p) + ", \"log10_e_value\": " + jsonnumber(m.log10e) +
           ",\n     \"heldout\": " + heldoutjson(m.heldout) + ",\n     \"counts\": [";
    for (std::size_t j = 0; j < m.counts.size(); ++j)
      out += std::string(j ? ", " : "") + "[" + std::to_string(m.counts[j][0]) + ", " +
             std::to_string(m.counts[j][1]) + ", " + std::to_string(m.counts[j][2]) + ", " +
             std::to_string(m.counts[j][3]) + "]";
    out += "],\n     ";
    // The family: its refined matrix, then its members as the advice gave them.
    out += "\"seed\": " + jsonstring(seedof(r, m).consensus) + ",\n     \"probabilities\": [";
    // These are the refined probabilities, one row of A, C, G and T for each column; the counts
    // above are a separate, whole-number matrix.
    for (std::size_t j = 0; j < m.probabilities.size(); ++j)
      out += std::string(j ? ", " : "") + "[" + mokaru::formatted("%.6f", m.probabilities[j][0]) + ", " +
             mokaru::formatted("%.6f", m.probabilities[j][1]) + ", " + mokaru::formatted("%.6f", m.probabilities[j][2]) + ", " +
             mokaru::formatted("%.6f", m.probabilities[j][3]) + "]";
    out += "],\n     \"members\": [";
    // This k hides the family's k for the length of the loop; m was bound before it and still
    // means the family.
    for (std::size_t k = 0; k < m.members.size(); ++k) {
      const advisedmotif& x = r.members[m.members[k]];
      out += std::string(k ? ",\n       " : "\n       ") + "{\"consensus\": " + jsonstring(x.consensus) +
             ", \"W\": " + std::to_string(x.consensus.size()) + ", \"e\": " + std::to_string(x.errors) +
             ", \"run_score\": " + jsonnumber(x.score) + ", \"run_rank\": " + std::to_string(x.rank) +
             ", \"advice_order\": " + std::to_string(x.advice) + ", \"dyad\": " + (x.dyad ? "true" : "false") +
             ", \"strong_sequences\": " + std::to_string(x.strong) + ", \"control_strong\": " +
             std::to_string(x.controlstrong) + ", \"p_value\": " + significance(x.pvalue, x.log10p, "%.6g", 6) +
             ", \"e_value\": " + significance(x.evalue, x.log10e, "%.6g", 6) + ", \"heldout\": " +
             heldoutjson(x.heldout) + ", \"counts\": [";
      for (std::size_t j = 0; j < x.counts.size(); ++j)
        out += std::string(j ? ", " : "") + "[" + std::to_string(x.counts[j][0]) + ", " +
               std::to_string(x.counts[j][1]) + ", " + std::to_string(x.counts[j][2]) + ", " +
               std::to_string(x.counts[j][3]) + "]";
      out += "], \"sites\": [";
      // A member's sites are always given by percentage and strength, without the sign test on the
      // p-value that the family's sites go through below.
      for (std::size_t q = 0; q < x.sites.size(); ++q) {
        const site& y = x.sites[q];
        out += std::string(q ? ", " : "") + "{\"sequence\": " + jsonstring(r.names[y.sequence]) +
               ", \"position\": " + std::to_string(y.position) + ", \"strand\": \"" + (y.reverse ? "-" : "+") +
               "\", \"match\": " + jsonnumber(y.percentage) + ", \"strong\": " + (y.strong ? "true" : "false") +
               "}";
      }
      out += "]}";
    }
    out += "],\n     ";
    out += "\"matches\": [";
    for (std::size_t f = 0; f < m.matches.size(); ++f) {
      const factormatch& x = m.matches[f];
      out += std::string(f ? ", " : "") + "{\"id\": " + jsonstring(x.id) + ", \"name\": " +
             jsonstring(x.name) + ", \"offset\": " + std::to_string(x.offset) + ", \"strand\": \"" +
             x.strand + "\", \"similarity\": " + jsonnumber(x.similarity) + ", \"p_value\": " +
             jsonnumber(x.pvalue) + "}";
    }
    out += "],\n     ";
    // The key exists only for a family that is a dyad, so a reader must allow for its absence.
    // dyad_rank repeats the number given as run_rank above.
    if (m.dyad) {
      const dyads::dyadscore& d = m.background;
      out += "\"dyad\": {\"label\": " + jsonstring(dyads::label(d.key)) + ", \"word\": " +
             std::to_string(d.key.word) + ", \"spacer\": " + std::to_string(d.key.spacer) +
             ", \"orientation\": " + jsonstring(dyads::orientation(d.key)) + ", \"dyad_rank\": " +
             std::to_string(m.rank) + ", \"sequences\": " + std::to_string(d.sequences) +
             ", \"expected_sequences\": " + jsonnumber(d.expectedsequences) + ", \"occurrences\": " +
             std::to_string(d.occurrences) + ", \"expected_occurrences\": " +
             jsonnumber(d.expectedoccurrences) + ", \"log10_p\": " + jsonnumber(d.log10p) +
             ", \"log10_e\": " + jsonnumber(d.log10e) + "},\n     ";
    }
    out += "\"sites\": [";
    // Positions here count from 1 on the input sequence, even when its name gives a genome region;
    // only the BED and GFF3 writers translate them.
    for (std::size_t s = 0; s < m.sites.size(); ++s) {
      const site& x = m.sites[s];
      out += std::string(s ? ", " : "") + "{\"sequence\": " + jsonstring(r.names[x.sequence]) +
             ", \"position\": " + std::to_string(x.position) + ", \"strand\": \"" + (x.reverse ? "-" : "+") + "\", ";
      // The sign of the p-value decides which keys a site has: score, p_value and posterior, or
      // match and strong.
      if (x.pvalue >= 0)
        out += "\"score\": " + jsonnumber(x.score) + ", \"p_value\": " + jsonnumber(x.pvalue) +
               ", \"posterior\": " + jsonnumber(x.posterior) + "}";
      else
        out += "\"match\": " + jsonnumber(x.percentage) + ", \"strong\": " + (x.strong ? "true" : "false") + "}";
    }
    out += "]}";
  }
  // The list was opened without a line break, so an empty one closes on the same line as [].
  out += r.motifs.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// Prints value by the caller's pattern while a double holds it at full precision, and otherwise
// rebuilds the text from its log10 with the given number of significant digits.
std::string significance(double value, double log10value, const char* pattern, int digits) {
  // isnormal also turns away subnormal values, below about 2.2e-308, which have already lost
  // digits: 1e-310 is better printed from its logarithm.
  if (value > 0.0 && std::isnormal(value)) return mokaru::formatted(pattern, value);
  if (std::isnan(log10value)) return "NA";
  // A true zero. It has to be caught before the split below, where infinity minus infinity would
  // give no number.
  if (log10value == -std::numeric_limits<double>::infinity()) return "0";
  // A log10 of -350.3 splits into exponent -351 and mantissa 10^0.7, about 5.01, and prints as
  // 5.01e-351 with three digits.
  double exponent = std::floor(log10value);
  double mantissa = std::pow(10.0, log10value - exponent);
  const double top = 10.0 - 0.5 * std::pow(10.0, 1 - digits);  // what rounds up to 10
  // With three digits the limit is 9.995: a mantissa of 9.997 would print as 10.00, so it becomes
  // 1.00 with the exponent one higher.
  if (mantissa >= top) {
    mantissa = 1.0;
    exponent += 1.0;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*fe%.0f", digits - 1, mantissa, exponent);
  return buffer;
}

// Above -300 the power is still a normal double and is printed directly. From there down 0 is
// passed on, which makes significance work from the logarithm. A log10 that is not a number fails
// the comparison too and prints as NA.
std::string logvalue(double log10v) {
  return significance(log10v > -300.0 ? std::pow(10.0, log10v) : 0.0, log10v, "%.3g", 3);
}

std::string knownfile(const exportresult& r) {
  std::string out = "# input: " + mokaru::tsvfield(r.input) + "; " + std::to_string(r.names.size()) + " sequences, " +
                    strandsof(r) + "\n";
  out += "# known factors: " + mokaru::tsvfield(r.matrixsource) + "; " + std::to_string(r.known.size()) + " matrices tested\n";
  out += "# significance: input sequences holding a site (p-value " + mokaru::formatted("%.0e", knownsitep) +
         " or less of the matrix's log-odds against the letters of " + mokaru::tsvfield(r.lettersource) +
         ") against control sequences holding one; control: " + mokaru::tsvfield(r.control) + ", " +
         mokaru::tsvfield(r.knowncontrol) + "; one-sided Fisher exact test" +
         (r.knownshuffled > 0 ? ", the larger p-value of the tests against the control and against " +
                                    std::to_string(r.knownshuffled) + " dinucleotide shuffles of the input sequences"
                              : std::string()) +
         "; q-value by Benjamini-Hochberg over the matrices; fold: share of "
         "input sequences over share of control ones (no control sequence counts as half of one)" +
         (r.centred ? "; centrality: binomial tail of the best sites in the best central window (each sequence against its "
                      "own length; Hoeffding's bound when lengths differ), times the windows tried"
                    : "") +
         "\n";
  out += "rank\tid\tname\tfamily\tclass\tsequences\tshare\tcontrol_sequences\tcontrol_share\tfold\tlog10_p\t"
         "p_value\tq_value\tsites\tcentrality_p\tcentral_window\tcluster\tcluster_label\tshuffled_sequences\n";
  // At least 1 each, so that an empty input or control gives shares of 0 and no division by zero.
  const double n1 = static_cast<double>(std::max<std::size_t>(1, r.names.size()));
  const double n2 = static_cast<double>(std::max(1, r.knowncontrolsequences));
  // The rank is the place in r.known, so the table is only as well ordered as that list.
  for (std::size_t k = 0; k < r.known.size(); ++k) {
    const knownresult& x = r.known[k];
    out += std::to_string(k + 1) + "\t" + mokaru::tsvfield(x.id) + "\t" + mokaru::tsvfield(x.name) + "\t" + mokaru::tsvfield(x.family) + "\t" +
           mokaru::tsvfield(x.tfclass) + "\t" + std::to_string(x.sequences) + "\t" + mokaru::formatted("%.4f", x.sequences / n1) + "\t" +
           std::to_string(x.controlsequences) + "\t" + mokaru::formatted("%.4f", x.controlsequences / n2) + "\t" +
           mokaru::formatted("%.3g", x.fold) + "\t" + mokaru::formatted("%.3f", x.log10p) + "\t" + logvalue(x.log10p) + "\t" +
           logvalue(x.log10q) + "\t" + std::to_string(x.sites) + "\t" +
           (x.centred.tested ? logvalue(x.centred.log10p) + "\t" + std::to_string(x.centred.window) : "\t");
    // The cluster list may be empty or too short for this matrix, and then both cluster cells stay
    // empty. The cast turns a negative index into a huge one, which fails the same test.
    const bool clustered = static_cast<std::size_t>(x.index) < r.clusterof.size();
    // Clusters are numbered from C1 for index 0, as in answerfile, so the column can be used to
    // join the two tables.
    out += clustered ? "\tC" + std::to_string(r.clusterof[x.index] + 1) + "\t" +
                           mokaru::tsvfield(r.clusters[r.clusterof[x.index]].label)
                     : std::string("\t\t");
    // A negative count means that no shuffled sequences were counted; the cell is then empty,
    // which differs from a count of 0.
    out += "\t" + (x.shuffledsequences >= 0 ? std::to_string(x.shuffledsequences) : std::string()) + "\n";
  }
  return out;
}

std::string answerfile(const exportresult& r) {
  std::string out = "# input: " + mokaru::tsvfield(r.input) + "; " + std::to_string(r.names.size()) + " sequences, " +
                    strandsof(r) + "\n";
  out += "# the answer: the motif families and the known factors' clusters (matrices of " +
         mokaru::tsvfield(r.matrixsource) +
         " grouped by the site they describe) in one ranking; a family's E-value is its held-out one when the "
         "held-out test was made (else its fitted one), a cluster's its best member's p-value times the " +
         std::to_string(r.known.size()) +
         " matrices tested, a family matching a cluster with a significant member is one row with the smaller "
         "of the two times 2; clusters enter with a significant member (q below 0.05); rows above E 1 are listed, "
         "not significant\n";
  out += "rank\tsupport\tconsensus\te_value\tlog10_e_value\tevalue_of\tinput_share\tcontrol_share\tcentrality_p\t"
         "factor_family\tnames\tfamily_rank\tbest_known_id\tcluster\n";
  for (const answerrow& a : r.answer) {
    // The log10 column stands beside the E-value because a.evalue is 0 once it underflows.
    // significance still prints such a value from the logarithm, and programs can sort by the
    // column.
    out += std::to_string(a.rank) + "\t" + supportof(a) + "\t" + a.consensus + "\t" +
           significance(a.evalue, a.log10e) + "\t" + mokaru::formatted("%.3f", a.log10e) + "\t" + a.how + "\t" +
           mokaru::formatted("%.1f", inputpercent(a)) + "\t" + mokaru::formatted("%.1f", controlpercent(a)) + "\t" +
           (a.centred.tested ? logvalue(a.centred.log10p) : std::string()) + "\t" + mokaru::tsvfield(a.label) + "\t";
    std::string names;
    // Each name is cleaned on its own and then joined by commas, so a tab inside a name cannot
    // start a new cell.
    for (const std::string& n : a.names) {
      if (!names.empty()) names += ',';
      names += mokaru::tsvfield(n);
    }
    // The three lookups are independent: a family that joined no cluster leaves the last two cells
    // empty, a cluster on its own leaves the family's rank empty.
    out += names + "\t" + (a.family >= 0 ? std::to_string(r.motifs[a.family].erank) : std::string()) + "\t" +
           (a.best >= 0 ? mokaru::tsvfield(r.known[a.best].id) : std::string()) + "\t" +
           (a.cluster >= 0 ? "C" + std::to_string(a.cluster + 1) : std::string()) + "\n";
  }
  return out;
}

// Takes its count of sequences from searchedsequences, the dyad search's own number, and not from
// the list of names as the other tables do.
std::string dyadfile(const exportresult& r) {
  const dyads::dyadsettings& s = r.dyadsettings;
  std::string out = "# input: " + mokaru::tsvfield(r.input) + "; " + std::to_string(r.searchedsequences) + " sequences, " +
                    strandsof(r) + "\n";
  // The number tested is a double, printed without decimals or exponent.
  out += "# dyads: two words of " + std::to_string(s.minword) + " to " + std::to_string(s.maxword) +
         " letters, " + std::to_string(s.mismatches) + " mismatch" + (s.mismatches == 1 ? "" : "es") +
         " over the pair, spacers of 0 to " + std::to_string(s.maxspacer) + " free letters; " +
         mokaru::formatted("%.0f", r.dyads.tested) + " dyads tested" +
         (r.bothstrands ? " (a dyad and its reverse complement once)" : "") + "\n";
  out += "# significance: sequences holding the dyad against the expectation of the word probabilities of " +
         mokaru::tsvfield(r.dyadmodel) +
         " (the spacer free); p-value: binomial upper tail at the sequences' mean probability, which bounds "
         "the exact tail from above; E-value = p-value x dyads tested\n";
  out += "rank\tdyad\tpattern\tword\tspacer\torientation\tsequences\texpected_sequences\toccurrences\t"
         "expected_occurrences\tlog10_p\tp_value\te_value\texported\n";
  for (std::size_t k = 0; k < r.dyads.best.size(); ++k) {
    const dyads::dyadscore& d = r.dyads.best[k];
    bool exported = false;
    // Marks the dyads that are also among the advised motifs. m.dyad is asked first because an
    // unset key is not blank: its defaults, word 3, spacer 0 and code 0, mean AAA next to AAA and
    // would match that dyad.
    for (const advisedmotif& m : r.members) exported = exported || (m.dyad && m.background.key == d.key);
    out += std::to_string(k + 1) + "\t" + dyads::label(d.key) + "\t" + dyads::pattern(d.key) + "\t" +
           std::to_string(d.key.word) + "\t" + std::to_string(d.key.spacer) + "\t" +
           dyads::orientation(d.key) + "\t" + std::to_string(d.sequences) + "\t" +
           mokaru::formatted("%.3g", d.expectedsequences) + "\t" + std::to_string(d.occurrences) + "\t" +
           mokaru::formatted("%.3g", d.expectedoccurrences) + "\t" + mokaru::formatted("%.3f", d.log10p) + "\t" +
           logvalue(d.log10p) + "\t" + logvalue(d.log10e) + "\t" + (exported ? "yes" : "no") + "\n";
  }
  return out;
}

// The single place that ties a suffix to its writer, so a new format needs a row here. The middle
// entry tells whether a result calls for the file: the known and dyad tables only when that
// analysis was run, the others always.
const exportwriter* writerof(const char* suffix) {
  constexpr auto always = [](const exportresult&) { return true; };
  // Static, so the pointer handed out stays valid after the return; the caller does not own it.
  static const exportwriter writers[] = {
      {".meme", always, memefile},
      {".transfac", always, transfacfile},
      {".motifs.tsv", always, tsvfile},
      {".motifs.json", always, jsonfile},
      {".sites.bed", always, bedfile},
      {".sites.gff", always, gfffile},
      {".answer.tsv", always, answerfile},
      {".known.tsv", [](const exportresult& r) { return r.knowntested; }, knownfile},
      {".dyads.tsv", [](const exportresult& r) { return r.dyadsearched; }, dyadfile},
  };
  // The suffix must match in full: .answer.tsv is found, while .tsv alone gives a null pointer
  // that the caller has to check.
  for (const exportwriter& w : writers)
    if (std::strcmp(w.suffix, suffix) == 0) return &w;
  return nullptr;
}

}  // namespace motifexport
