// Where the background frequency files of a species code are looked up.
#pragma once
#include <string>
#include <vector>

namespace mokaru {

// The directories named by MOKARU_FREQFILES (separated by ":"), in order;
// empty when the variable is unset or empty, and then only ./FreqFiles/ of
// the working directory is used.
std::vector<std::string> backgroundpath();

// The directory, ending in "/", that holds "<code>.8.freq" and
// "<code>.6.freq": "./FreqFiles/" without MOKARU_FREQFILES; otherwise the
// first directory of the path that holds both files, or the first directory
// of the path when none does (so that messages name a place to put them).
std::string backgrounddir(const std::string& code);

// Whether `dir` holds both files of `code`.
bool holdsbackground(const std::string& dir, const std::string& code);

// Why the background of `code` cannot be read, as the launcher says it
// ("\nFrequency file <path> is not usable: it is not a regular file\n", or
// "\nMissing frequency file : <path>\n" with `missing` set), for its .8.freq
// then its .6.freq file in backgrounddir(code); empty when both open. A FIFO
// is not waited on.
std::string backgroundfault(const std::string& code, bool& missing);

// The species codes that have both files in `dir`, sorted.
std::vector<std::string> backgroundcodes(const std::string& dir);

}  // namespace mokaru
