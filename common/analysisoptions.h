// The options of an analysis, each declared once in one table: its flag,
// the environment variable that hands it to the programs, the field it
// sets, how its value is read and its help text. mokaru's parser and usage,
// the settings it passes on and the programs' reading of them all come
// from the table.
#pragma once
#include <string>
#include <vector>

namespace mokaru {

// The options, typed: what the command line and the environment set, and
// what the stages read.
struct analysisoptions {
  // Handed to the programs (the adviser reads them).
  std::string control;    // control FASTA; default: the species' promoters or shuffled input
  std::string matrices;   // TRANSFAC or MEME file of known profiles
  std::string taxon;      // JASPAR groups, comma-separated; default: the species' group
  bool anysites = false;  // every site of p-value 1e-4 or less, not the best per sequence
  bool centred = false;   // the sequences are centred on summits; else when of equal lengths
  bool dyads = false;     // search spaced dyads too
  int dyadminword = 3, dyadmaxword = 3;  // their word lengths
  int dyadmismatches = 0;                // over the pair
  // mokaru's own.
  std::string outdir;     // every output there
  std::string genome;     // peaks mode: the genome the regions are read from
  long long size = 200;   // the windows' width around the summits; 0: the regions as given
  long long first = 0, sample = 0;
  long long seed = 1;     // of --sample, a genomic control and the held-out parts
  bool heldout = true;           // the training runs of the held-out test
  bool shuffledcontrol = false;  // shuffles, not a shipped species' promoters, as the default control
};

// What mokaru checks of an option's file before anything is written, beyond
// its being readable (the checks need readers above this folder).
enum class filecheck { none, control, matrices };

struct analysisoption {
  const char* flag;
  const char* alias;    // another spelling, or nullptr
  const char* shown;    // as the usage shows it ("--control FILE")
  bool takesvalue;
  const char* setting;  // the variable it reaches the programs by; nullptr: mokaru's own
  filecheck checked;
  const char* help;     // the usage's text, a line each
  // The command line's value (empty for a switch) into `o`; false with why not.
  bool (*fromflag)(const std::string& value, analysisoptions& o, std::string& why);
  // The variable's text into `o`; false with why not (the default stands).
  bool (*fromsetting)(const std::string& text, analysisoptions& o, std::string& why);
  // The text handed to the programs; empty: nothing is.
  std::string (*tosetting)(const analysisoptions& o);
};

// Every option, in the order of the usage.
const std::vector<analysisoption>& analysisoptiontable();

// The option a command-line word names (its flag or alias), else nullptr.
const analysisoption* findoption(const std::string& word);

// Why a --taxon list is refused (an unknown JASPAR group, or none), empty
// when it is not.
std::string groupsfault(const std::string& list);

// The usage's lines of the options, from the table.
std::string optionusage();

// The options from the environment as it is now; `refused` gets why the
// first unusable value cannot be used (its default stands).
analysisoptions optionsfromsettings(std::string& refused);

// Hands every option that has a setting to the programs started from now on.
void passoptions(const analysisoptions& o);

}  // namespace mokaru
