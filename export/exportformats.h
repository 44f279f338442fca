// The text of each export file, made from the computed results only.
#pragma once
#include <string>

#include "motifexport.h"

namespace motifexport {

std::string memefile(const exportresult& r);      // MEME minimal motif format, version 4
std::string transfacfile(const exportresult& r);  // TRANSFAC matrix records
std::string bedfile(const exportresult& r);       // BED6 of the best occurrences
std::string gfffile(const exportresult& r);       // GFF3 of the best occurrences
std::string tsvfile(const exportresult& r);       // one row per advised motif
std::string jsonfile(const exportresult& r);      // the same, with the sites
std::string dyadfile(const exportresult& r);      // the best dyads of a dyad search

// A probability given by its log10, as mantissa and exponent ("3.20e-1145")
// when a double could not hold it, never 0 for a positive one.
std::string logvalue(double log10v);

}  // namespace motifexport
