/*
 * Turns the command words into a settings record, then checks that record in stages. Parsing comes
 * first and stops at the first faulty word. The settings check follows, needing values that
 * parsing alone cannot show to be present, and opens the input. Once the sequences have been
 * counted, the repeat percentage becomes a number of sequences. Each stage returns proceed to go
 * on or another status to stop, with the message already written to the given stream.
 */
#include "commandline.h"

#include <cmath>
#include <cstring>

#include "primitives.h"
#include "status.h"
#include "textutil.h"

namespace finder {

void usage(std::FILE* err) {
  std::fputs(
      "\nUsage : mokaruTFBS.out -f inputfilename -O speciescode -W motif_width -e error -R "
      "repeatspercentage <options>\n",
      err);
  std::fputs("\nspeciescode: two-letter species code (e.g. HS, MM, RN, SC, and so on)\n", err);
  std::fputs("-W : motif length\n", err);
  std::fputs("-e : number of mutations allowed\n", err);
  std::fputs("-R : sequences percentage on which motif has to appear\n", err);
  std::fputs("\noptions (not required):\n", err);
  std::fputs("-S: process both strands of input sequences (default: single strand)\n", err);
  std::fputs(
      "-M: multiple motif occurrences in each sequence (default: expect zero or one occurrences "
      "per sequence)\n",
      err);
  std::fputs("-T <number>: report top <number> motifs\n", err);
  std::fputs("-V: verbose mode\n", err);
}

namespace {

// A value word must exist and, except for -f, must not begin with "-".
bool hasvalue(int argc, const char* const* argv, int i) {
  // The bounds test must come first, since the second half reads the next word. A negative number
  // counts as a missing value here because of its leading minus.
  return i + 1 < argc && argv[i + 1][0] != '-';
}

// Returns 1 so that a caller can write the message and stop in a single return statement.
int fail(std::FILE* err, const char* message) {
  std::fputs(message, err);
  return 1;
}

}  // namespace

int parsecommandline(int argc, const char* const* argv, runsettings& s, std::FILE* err) {
  s.words.assign(argv, argv + argc);
  if (argc - 1 < 3) {
    usage(err);
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strcmp(word, "-f") == 0) {
      if (i + 1 >= argc) return fail(err, "\nDid not understand filename\n");
      s.inputname = argv[++i];
      s.fileseen = true;
      continue;
    }
    // Any other word is recognised by its second character; "-fasta" and the
    // like are not the file option and so are unknown words.
    char option = std::strlen(word) >= 2 ? word[1] : '\0';
    switch (option) {
      case 'O':
        if (!hasvalue(argc, argv, i)) return fail(err, "\nProblem in organism definition\n");
        s.organism = argv[++i];
        break;
      case 'W':
        if (!hasvalue(argc, argv, i)) return fail(err, "\nProblem in motif length definition\n");
        s.winlen = mokaru::leadingint(argv[++i]);
        if (s.winlen != 6 && s.winlen != 8 && s.winlen != 10 && s.winlen != 12)
          return fail(err, "\nAccepted motif lengths are even values between 6 and 12\n");
        break;
      case 'e':
        if (!hasvalue(argc, argv, i)) return fail(err, "\nError in defining mismatch number\n");
        s.MAXERR = mokaru::leadingint(argv[++i]);
        if (s.MAXERR < 0) return fail(err, "\nError in defining mismatch number\n");
        // Zero mismatches is a valid choice, so the value alone cannot show that -e was given;
        // checksettings relies on this flag.
        s.errorseen = true;
        break;
      case 'R': {
        if (!hasvalue(argc, argv, i)) return fail(err, "\nError in defining repeat percentage -R\n");
        int percent = mokaru::leadingint(argv[++i]);
        if (percent < 1 || percent > 100) {
          return mokaru::fail(err, "\nError in defining repeat percentage -R %d\n", percent);
        }
        // Holds the percentage only for now: setminrep replaces it with a count of sequences.
        s.MINREP = percent;
        s.repperc = percent;
        break;
      }
      case 'T':
        if (!hasvalue(argc, argv, i))
          return fail(err, "\nProblem in number of reported motifs definition\n");
        s.topcount = mokaru::leadingint(argv[++i]);
        break;
      case 'S': s.reversed = 1; break;
      case 'M': s.onlybestflag = 0; break;
      case 'V': s.verbose = 1; break;
      // Accepted without effect, so it does not fall through to the unknown-word error.
      case 'N': break;
      default:
        std::fputs("\nSomething wrong with the commandline\n", err);
        usage(err);
        return 1;
    }
  }
  return proceed;
}

// The file is opened before the length is checked, so an unreadable input is reported ahead of a
// bad length or mismatch count.
int checksettings(const runsettings& s, std::unique_ptr<mokaru::inputfile>& input, std::FILE* err) {
  if (!s.errorseen) return fail(err, "\nMissing error number -e\n");
  if (!s.fileseen) return fail(err, "\nMissing input filename\n");
  input = std::make_unique<mokaru::inputfile>(s.inputname);
  if (!input->ok()) {
    input.reset();
    return mokaru::fail(err, "\nNo such file : %s\n", s.inputname.c_str());
  }
  int status = proceed;
  // Parsing lets through only 6, 8, 10 or 12, so a zero here means no -W word was read.
  if (s.winlen == 0) {
    status = fail(err, "\nIllegal motif length\n");
  } else if (!checkmotifanderror(s.winlen, s.MAXERR)) {
    std::fprintf(err, "\nIllegal combination of length %d and mismatches %d\n", s.winlen, s.MAXERR);
    status = 1;
  }
  // Closes the file again, so the caller holds an open input only on success.
  if (status != proceed) input.reset();
  return status;
}

// Call this once, after parsing and with the final sequence count: it overwrites the percentage
// with its result, so a second call would scale it again.
int setminrep(runsettings& s, int totseq, std::FILE* err) {
  // Parsing accepts only 1 to 100, so a negative value means -R was never read.
  if (s.repperc < 0) return fail(err, "\nUndefined repeat percentage -R\n");
  s.repperc = s.repperc * totseq / 100;
  // Rounding up keeps the requested share as a minimum: 50 percent of 7 sequences gives 3.5, hence
  // 4.
  s.MINREP = static_cast<int>(std::ceil(s.repperc));
  return proceed;
}

}  // namespace finder
