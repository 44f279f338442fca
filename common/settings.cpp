/*
 * Moves settings between the environment and a typed struct. readsettings takes a new snapshot at
 * each call, so a value set by passsetting shows in later reads and in programs started
 * afterwards, not in a struct already filled.
 */
#include "settings.h"

#include <cstdio>
#include <cstdlib>

namespace mokaru {

namespace {

std::string text(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

bool wordrange(const std::string& text, int& low, int& high) {
  char end = 0;
  // The final %c catches trailing text after a range: "6-8" converts two items, "6-8x" three,
  // which is refused.
  const int read = std::sscanf(text.c_str(), "%d-%d%c", &low, &high, &end);
  if (read == 1 && std::sscanf(text.c_str(), "%d%c", &low, &end) == 1) high = low;
  return read == 1 || read == 2;
}

suitesettings readsettings() {
  namespace n = settingname;
  suitesettings s;
  if (const std::string v = text(n::threads); !v.empty()) {
    char* end = nullptr;
    const long k = std::strtol(v.c_str(), &end, 10);
    // The whole text must be a number: "8x" and "0" leave threads at 0, and 5000 becomes 1024.
    if (end != v.c_str() && *end == '\0' && k >= 1) s.threads = static_cast<int>(k < 1024 ? k : 1024);
  }
  s.progress = text(n::progress);
  // Kept apart because text() returns the same empty string for an unset variable and an empty
  // one.
  s.hasfreqfiles = std::getenv(n::freqfiles) != nullptr;
  s.freqfiles = text(n::freqfiles);
  s.backgrounds = text(n::backgrounds);
  s.programs = text(n::programs);
  s.calledas = text(n::calledas);
  s.manual = !text(n::manual).empty();
  s.species = text(n::species);
  s.analysis = text(n::analysis);
  s.command = text(n::command);
  s.subset = text(n::subset);
  s.wholeinput = text(n::wholeinput);
  s.controlabout = text(n::controlabout);
  s.motifs = text(n::motifs);
  s.heldout = text(n::heldout);
  s.training = text(n::training) == "1";
  s.options = optionsfromsettings(s.refused);
  return s;
}

void passsetting(const char* name, const std::string& value, bool replace) {
  setenv(name, value.c_str(), replace ? 1 : 0);
}

}  // namespace mokaru
