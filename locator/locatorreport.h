// The locator's two reports: heading, parameters, the listing of the best
// occurrences and the frequency matrices.
#pragma once
#include <cstdio>

#include "locatorcmd.h"
#include "seqreader.h"

namespace locator {

// Scans the store for the oligo and writes both reports (the caller closes them).
void writereport(const locatorsettings& s, const oligoscan::seqstore& store, std::FILE* OF,
                 std::FILE* HF);

}  // namespace locator
