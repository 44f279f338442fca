// The command-line parsers of the finder, the launcher, the locator and
// freqmaker: the fuzz data split at NUL bytes is the argument vector.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commandline.h"
#include "freqcounting.h"
#include "fuzzinput.h"
#include "launcher.h"
#include "locatorcmd.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // freqmaker's --help writes to standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"program"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    // A NUL ends a word even when the word is empty, so "a", NUL, NUL, "b" gives the words
    // "program", "a", "" and "b".
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  // Bytes after the last NUL form the final word; data that ends in a NUL adds no extra empty
  // word.
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  // These pointers refer to the strings held in words, which must not change from here on. The
  // closing null pointer is not counted in argc, as for main.
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  std::FILE* err = fuzzing::messages();

  finder::runsettings s;
  if (finder::parsecommandline(argc, argv.data(), s, err) == finder::proceed) {
    fuzzing::require(s.winlen == 0 || s.winlen == 6 || s.winlen == 8 || s.winlen == 10 ||
                         s.winlen == 12,
                     "an accepted motif length");
    // The mismatch number is checked only when errorseen is set.
    fuzzing::require(!s.errorseen || s.MAXERR >= 0, "an accepted mismatch number");
    fuzzing::require(s.repperc < 0 || (s.repperc >= 1 && s.repperc <= 100), "an accepted -R");
  }
  launcher::launchsettings l;
  if (launcher::parselauncher(argc, argv.data(), l, err) < 0) {
    // "program" and three words make argc 4; testing argc first keeps words[1] in range.
    fuzzing::require(argc >= 4 && l.inputname == words[1], "the launcher's input is word 1");
    (void)launcher::analysisplan(l.analysis);
    (void)launcher::finderargs(l, 8, 2);
  }
  locator::locatorsettings t;
  if (locator::parseargs(argc, argv.data(), t, err) < 0) {
    // parseargs turns a threshold of 100 into 99, so 99 is the highest value it accepts.
    fuzzing::require(t.threshold >= 0 && t.threshold <= 99, "an accepted threshold");
    fuzzing::require(!t.oligo.empty() && t.oligo.find('/') == std::string::npos,
                     "an oligo that names a report");
  }
  freqmaker::options o;
  if (freqmaker::parseoptions(argc, argv.data(), o, err) < 0) {
    fuzzing::require(!o.code.empty() && o.code.find('/') == std::string::npos, "a plain code");
    fuzzing::require(o.pseudocount >= 1, "a pseudocount of at least 1");
  }
  return 0;
}
