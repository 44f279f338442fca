// FASTA input and sequence store of the motif finder.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "fastarecords.h"
#include "inputfile.h"

namespace finder {

constexpr int maxsequences = mokaru::maxsequences;
constexpr std::size_t namelength = 19;

struct seqstore {
  int totseq = 0;
  std::vector<std::string> sequence;  // letters as read, upper-cased by maskseqs
  std::vector<std::string> name;      // first 19 characters of the header line
  std::vector<int> lens;
  long long totlen = 0;
  // usedpos[i][p] = 1: start position p of sequence i opens no new candidate.
  std::vector<std::vector<char>> usedpos;
  std::vector<int> besthere;   // per candidate: lowest mismatches in each sequence, or -1
  std::vector<int> inbestseq;  // per candidate: windows at that lowest number, or -1
};

// Reads the whole FASTA file (plain or gzip) in one pass: `input` is the
// file opened by the command-line checks, `filename` its name for the
// messages. Returns proceed, or the exit status after writing a message.
int readfasta(mokaru::inputfile& input, const std::string& filename, int verbose, seqstore& store,
              std::FILE* err);

// Upper-cases the stored letters and bars every start position whose window of
// length winlen touches a character other than A, C, G, T (and the winlen - 1
// positions after such a character).
void maskseqs(seqstore& store, int winlen);

}  // namespace finder
