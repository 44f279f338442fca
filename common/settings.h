// The settings that cross program boundaries. mokaru and the launcher hand
// them to the programs they run as environment variables; this header lists
// every one, and settings.cpp (with the option table it reads the analysis
// options by) is the one place that reads or sets them.
#pragma once
#include <string>

#include "analysisoptions.h"

namespace mokaru {

// The variables' names.
namespace settingname {
inline constexpr char threads[] = "MOKARU_THREADS";
inline constexpr char progress[] = "MOKARU_PROGRESS";
inline constexpr char freqfiles[] = "MOKARU_FREQFILES";
inline constexpr char backgrounds[] = "MOKARU_BACKGROUNDS";
inline constexpr char programs[] = "MOKARU_PROGRAMS";
inline constexpr char calledas[] = "MOKARU_CALLEDAS";
inline constexpr char manual[] = "MOKARU_MANUAL";
inline constexpr char species[] = "MOKARU_SPECIES";
inline constexpr char analysis[] = "MOKARU_ANALYSIS";
inline constexpr char command[] = "MOKARU_COMMAND";
inline constexpr char subset[] = "MOKARU_SUBSET";
inline constexpr char wholeinput[] = "MOKARU_WHOLEINPUT";
inline constexpr char control[] = "MOKARU_CONTROL";
inline constexpr char controlabout[] = "MOKARU_CONTROL_ABOUT";
inline constexpr char matrices[] = "MOKARU_MATRICES";
inline constexpr char motifs[] = "MOKARU_MOTIFS";
inline constexpr char taxon[] = "MOKARU_TAXON";
inline constexpr char sites[] = "MOKARU_SITES";
inline constexpr char centred[] = "MOKARU_CENTRED";
inline constexpr char dyads[] = "MOKARU_DYADS";
inline constexpr char dyadwords[] = "MOKARU_DYAD_WORDS";
inline constexpr char dyadmismatches[] = "MOKARU_DYAD_MISMATCHES";
inline constexpr char heldout[] = "MOKARU_HELDOUT";
inline constexpr char training[] = "MOKARU_TRAINING";
}  // namespace settingname

// The settings, typed; an unset variable reads as the empty text, 0 or false.
struct suitesettings {
  // Every program.
  int threads = 0;          // a positive number (at most 1,024), else 0: the processors at hand
  // The motif finder, freqmaker and mokaru.
  std::string progress;     // the run of the plan that is going, for the progress line
  bool hasfreqfiles = false;
  std::string freqfiles;    // folders of background files, separated by ":"
  std::string backgrounds;  // the user's own background folder
  std::string programs;     // the folder of the programs the launcher starts
  std::string calledas;     // the name freqmaker's usage gives it
  bool manual = false;      // a manual page is being made
  // The adviser: the analysis, its exports and its page.
  std::string species, analysis, command, subset;
  std::string wholeinput;    // the whole input a random part of which is analysed (--sample)
  std::string motifs;
  std::string controlabout;  // what the control is, when mokaru made it (peaks mode)
  analysisoptions options;   // those of the option table that have a setting
  std::string heldout;      // the held-out plan mokaru wrote (MOKARU_HELDOUT)
  bool training = false;    // a training run of the held-out test: no known factors (MOKARU_TRAINING=1)
  // Why a setting's value cannot be used (the first such; its default stands
  // in the field), empty when every one can.
  std::string refused;
};

// A word length or a range of them, "L" or "L-H", as --dyad-words and
// MOKARU_DYAD_WORDS take it (the callers bound them); false for other text.
bool wordrange(const std::string& text, int& low, int& high);

// Reads every setting from the environment as it is now.
suitesettings readsettings();

// Hands a setting to the programs started from now on (`replace` false:
// only when it is not set yet).
void passsetting(const char* name, const std::string& value, bool replace = true);

}  // namespace mokaru
