// Scoring of the candidates that reach MINREP, and their ranking.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "motifsearch.h"
#include "resultfiles.h"

namespace finder {

// The expected-frequency row E[0..e] of a motif: for W = 12 accumulated level
// by level, with -S the reverse complement's share added at every level.
std::vector<double> expectedrow(const freqtables& t, const std::string& P, int e, int reversed);

// Score of a candidate just counted by countocc: the sum over the sequences of
// log(observed best occurrences) - (log(length) + log(expected frequency)),
// plus with -M the term of all occurrences over the whole input.
double scorepat(const searchstate& st, const std::string& oligo, const countresult& counted);
// The same from per-sequence results held by the caller.
double scorepat(const searchstate& st, const std::string& oligo, const countresult& counted,
                const int* besthere, const int* inbestseq);

// The first `most` candidates of the list sorted as rankmotifs sorts it
// (score descending, then sequence descending, ties in list order), in that
// order: picked in one pass through a heap of `most` records, or, when `most`
// reaches the list's length or a score is not a number, by sorting the list.
std::vector<const patnode*> firstranked(candidatelist& list, long most);

// Writes the best T candidates with a positive score, best first.
void rankmotifs(const runsettings& s, int totseq, candidatelist& list, reports& out,
                std::FILE* err);

}  // namespace finder
