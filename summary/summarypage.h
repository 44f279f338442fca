// The results page: one self-contained HTML5 file (inline CSS and SVG) that
// shows the advised motifs ranked by E-value, with logos, known factors and
// site maps, and links to every file of the analysis.
#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "motifexport.h"

namespace summary {

// Information content of a column of probabilities, in bits: 2 + sum p log2 p.
double information(const std::array<double, 4>& column);

// The letters of a column bottom to top (smallest first) with their heights
// in bits: probability × information content.
std::vector<std::pair<int, double>> stack(const std::array<double, 4>& column);

// An SVG sequence logo of a profile (2 bits = 100 units high, 20 units per
// column); `offset` blank columns come first, `columns` sets the width.
// Every letter uses the page's glyph of its base (class "letter", with
// data-base and data-bits), scaled to its height in bits.
std::string logo(const std::vector<std::array<double, 4>>& profile, const std::string& cssclass,
                 int offset = 0, int columns = 0);

// The whole page. `date` is printed as given.
std::string summarypage(const motifexport::exportresult& r, const std::string& date);

// Writes <input>.summary.html, dated today (UTC). Returns false after a
// message when it cannot be written.
bool writepage(const motifexport::exportresult& r, std::FILE* err);

}  // namespace summary
