// The `mokaru` command: runs an analysis, or builds a background, from any
// working directory with the installed programs and backgrounds.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace frontend {

// Where the parts of an installation are.
struct installation {
  std::string programs;         // the *.out programs
  std::string backgrounds;      // the shipped FreqFiles
  std::string userbackgrounds;  // the backgrounds the user builds
};

// The installation of the command at `self` (its own executable path):
// <prefix>/bin/mokaru with <prefix>/libexec/mokaru and <prefix>/share/mokaru,
// or a build tree where the programs and FreqFiles/ sit beside it. Returns
// false when neither holds the launcher.
bool locate(const std::string& self, installation& where);

// The user's background folder: $MOKARU_BACKGROUNDS, else
// $XDG_DATA_HOME/mokaru/FreqFiles, else ~/.local/share/mokaru/FreqFiles.
std::string userbackgrounddir();

// The folders searched for a background, in order: ./FreqFiles of the
// working directory, any folder the user's MOKARU_FREQFILES already names,
// the user's folder, the installed one.
std::vector<std::string> searchpath(const installation& where, const char* userpath);

// The whole command: returns its exit status.
int run(int argc, const char* const* argv, const installation& where, std::FILE* out,
        std::FILE* err);

void usage(const installation& where, std::FILE* out);

}  // namespace frontend
