// The plain-text report, the HTML report and the motif list of a run, named
// after the input file and always appended to.
#pragma once
#include <cstdio>
#include <string>

#include "outputfile.h"
#include "runsettings.h"

namespace finder {

struct reports {
  std::string mokname, mixname, htmlname;
  mokaru::outputfile OF;  // plain-text report
  mokaru::outputfile MF;  // motif list
  mokaru::outputfile HF;  // HTML report
};

// Opens the three files for appending (plain text, motif list, HTML) and
// writes the run header with the command-line echo. Returns proceed, or 1
// after a message naming a file that cannot be opened.
int openreports(const runsettings& s, int totseq, reports& out, std::FILE* err);

// One result line on standard error and in each of the three files.
void writeresult(reports& out, int rank, const std::string& oligo, double value, int MAXERR,
                 std::FILE* err);

// Writes the elapsed time, closes the files and names the reports. Returns
// proceed, or 1 after a message naming a file whose writing failed.
int closereports(reports& out, int minutes, int seconds, std::FILE* err);

}  // namespace finder
