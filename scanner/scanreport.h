// The scanner's hits as text: a TSV table with the columns FIMO writes, and
// BED6.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "motifscan.h"

namespace scanner {

// "motif_id motif_alt_id sequence_name start stop strand score p-value
// q-value matched_sequence", 1-based inclusive coordinates; the matched
// letters read on the hit's strand.
std::string tsvtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names, const std::vector<std::string_view>& texts);

// Sequence, 0-based start, end, motif ID, score min(1000, round(-10 log10 p)), strand.
std::string bedtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names);

}  // namespace scanner
