// The scanner's hits as text: a TSV table with the columns FIMO writes, and
// BED6, a row at a time (a scan's hits are written as they come).
#pragma once
#include <string>
#include <string_view>

#include "motifscan.h"

namespace scanner {

// "motif_id motif_alt_id sequence_name start stop strand score p-value
// q-value matched_sequence"
extern const char tsvheader[];

// One hit's TSV row: 1-based inclusive coordinates, the matched letters read
// on the hit's strand.
std::string tsvrow(const scanhit& h, const scanmatrix& m, const std::string& name, std::string_view text);

// Sequence, 0-based start, end, motif ID, score min(1000, round(-10 log10 p)), strand.
std::string bedrow(const scanhit& h, const scanmatrix& m, const std::string& name);

}  // namespace scanner
