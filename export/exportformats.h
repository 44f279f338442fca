// The text of each export file, made from the computed results only.
#pragma once
#include <string>

#include "motifexport.h"

namespace motifexport {

// Whether a sequence's name (its header's first word) names a genome region
// in one of the styles the BED and GFF sites are placed from: bedtools'
// chr:start-end, UCSC's db_chrom_start_end_strand, Ensembl's
// chrom:start..end:strand.
bool namesregion(const std::string& name);

std::string memefile(const exportresult& r);      // MEME minimal motif format, version 4
std::string transfacfile(const exportresult& r);  // TRANSFAC matrix records
std::string bedfile(const exportresult& r);       // BED6 of the best occurrences
std::string gfffile(const exportresult& r);       // GFF3 of the best occurrences
std::string tsvfile(const exportresult& r);       // one row per advised motif
std::string jsonfile(const exportresult& r);      // the same, with the sites
std::string dyadfile(const exportresult& r);      // the best dyads of a dyad search
std::string knownfile(const exportresult& r);     // the known-motif enrichment
std::string answerfile(const exportresult& r);    // families and known clusters in one ranking

// The writer of an export file of mokaru::exportfiles, and whether a result
// has that file (the known factors' when they were tested, the dyads' after
// a dyad search); null for a suffix the exports do not write.
struct exportwriter {
  const char* suffix;
  bool (*present)(const exportresult&);
  std::string (*write)(const exportresult&);
};
const exportwriter* writerof(const char* suffix);

// A p-value or E-value as `pattern` prints it; as mantissa and exponent
// from its log10 ("3.20e-1145", `digits` figures) where the double
// underflowed, so never 0 for a positive one.
std::string significance(double value, double log10value, const char* pattern = "%.3g", int digits = 3);
// What the held-out test was, or why none was made, in a sentence.
std::string heldoutabout(const exportresult& r);
// The same from the log10 alone.
std::string logvalue(double log10v);

}  // namespace motifexport
