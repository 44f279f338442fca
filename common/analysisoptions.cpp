/*
 * Turns option text into the fields of analysisoptions and back, through one row of functions per
 * option. A command-line word finds its row with findoption, and the row's fromflag checks the
 * value and fills the field. passoptions has tosetting write the fields as text, and
 * optionsfromsettings reads such text back with fromsetting, so those two functions of a row must
 * agree on its form. Rows whose setting is null take no part in that hand-over. A function that
 * refuses a value returns false and leaves the reason in why.
 */
#include "analysisoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "analysisfiles.h"
#include "paths.h"
#include "settings.h"
#include "textutil.h"

namespace mokaru {

namespace {

namespace n = settingname;
using options = analysisoptions;

bool none(const std::string&, options&, std::string&) { return true; }
std::string nothing(const options&) { return ""; }

// A whole number of at least 1.
bool count(const char* flag, const std::string& text, long long& value, std::string& why) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  // value is written before it is judged, so "0" returns false and still leaves 0 in the caller's
  // field.
  value = std::strtoll(text.c_str(), &end, 10);
  // An end still at the start means no digits were read, as with empty text; a character left at
  // end refuses "12x".
  if (errno == 0 && end != text.c_str() && *end == '\0' && value >= 1) return true;
  why = std::string(flag) + " takes a whole number of at least 1, not \"" + text + "\"";
  return false;
}

bool readablefile(const char* what, const std::string& path, std::string& into, std::string& why) {
  if (!isfile(path)) {
    why = std::string("the ") + what + " file " + path + " cannot be read";
    return false;
  }
  into = path;
  return true;
}

std::string words(const options& o) {
  // The range goes out even for a single length: the defaults give "3-3". With dyads off the text
  // is empty and passoptions hands nothing on.
  return o.dyads ? std::to_string(o.dyadminword) + "-" + std::to_string(o.dyadmaxword) : "";
}

// The row order is also the order in which optionsfromsettings looks for the first refused value.
// The lambdas capture nothing, which lets them convert to the plain function pointers of
// analysisoption.
const std::vector<analysisoption> table = {
    {"--control", nullptr, "--control FILE", true, n::control, filecheck::control,
     "control sequences (FASTA) for the motifs' E-values; by default\n"
     "a shipped species' promoters (SC, EC, DM, CE; the input's\n"
     "genes left out, cut to its lengths: INPUT.control.fa), else\n"
     "20 dinucleotide-preserving shuffles of each input sequence",
     [](const std::string& v, options& o, std::string& why) { return readablefile("control", v, o.control, why); },
     [](const std::string& t, options& o, std::string&) {
       o.control = t;
       return true;
     },
     [](const options& o) { return o.control; }},
    {"--shuffled-control", nullptr, "--shuffled-control", false, nullptr, filecheck::none,
     "the shuffles, even for a shipped species' promoters",
     [](const std::string&, options& o, std::string&) { return o.shuffledcontrol = true; }, none, nothing},
    {"--no-heldout", nullptr, "--no-heldout", false, nullptr, filecheck::none,
     "no held-out test: by default every motif is tested again on\n"
     "sequences left out of its search (5-fold cross-validation\n"
     "under 200 sequences, half held out from 200), which takes\n"
     "about as long again; the rows are ranked by that E-value",
     [](const std::string&, options& o, std::string&) {
       // The assignment yields false, which as a return value would mean a refusal, so true is
       // returned apart; the switches that set true return the assignment itself.
       o.heldout = false;
       return true;
     }, none, nothing},
    {"--matrices", nullptr, "--matrices FILE", true, n::matrices, filecheck::matrices,
     "known profiles (TRANSFAC or MEME) to name the motifs with; by\n"
     "default the shipped JASPAR 2024 group of the species",
     [](const std::string& v, options& o, std::string& why) { return readablefile("matrix", v, o.matrices, why); },
     [](const std::string& t, options& o, std::string&) {
       o.matrices = t;
       return true;
     },
     [](const options& o) { return o.matrices; }},
    {"--taxon", nullptr, "--taxon GROUP", true, n::taxon, filecheck::none,
     "the JASPAR groups to name them from, comma-separated: fungi,\n"
     "insects, nematodes, plants, urochordates, vertebrates\n"
     "(default: the background's stored group, else SC fungi,\n"
     "DM insects, CE nematodes, others all)",
     [](const std::string& v, options& o, std::string& why) {
       why = groupsfault(v);
       if (why.empty()) o.taxon = v;
       return why.empty();
     },
     [](const std::string& t, options& o, std::string&) {
       o.taxon = t;
       return true;
     },
     [](const options& o) { return o.taxon; }},
    {"-o", "--outdir", "-o DIR", true, nullptr, filecheck::none,
     "every output into DIR (the input is read where it is)",
     [](const std::string& v, options& o, std::string&) {
       o.outdir = v;
       return true;
     },
     none, nothing},
    {"--genome", nullptr, "--genome GENOME", true, nullptr, filecheck::none,
     "INPUT is peaks (BED or narrowPeak) read from GENOME (FASTA,\n"
     "plain or bgzip) into PEAKS.fa; the control: random windows of\n"
     "GENOME matched to the peaks' GC content (PEAKS.control.fa);\n"
     "the code control builds the background from them",
     [](const std::string& v, options& o, std::string& why) {
       if (!isfile(v)) why = "the genome " + v + " cannot be read";
       else o.genome = v;
       // Success is read from why, so the caller must pass it in empty; text left from an earlier
       // option would refuse a good genome.
       return why.empty();
     },
     none, nothing},
    {"--size", nullptr, "--size N", true, nullptr, filecheck::none,
     "the bases around each summit (default 200); given: the regions",
     [](const std::string& v, options& o, std::string& why) {
       if (v == "given") {
         // 0 stands for the regions as given; it cannot be typed as a number, since count refuses
         // anything below 1.
         o.size = 0;
         return true;
       }
       if (!count("--size", v, o.size, why)) return false;
       if (o.size > 100000) why = "--size takes a width of at most 100000 bases, or given, not \"" + v + "\"";
       return why.empty();
     },
     none, nothing},
    {"--first", nullptr, "--first N", true, nullptr, filecheck::none,
     "analyse the first N records (written to INPUT.firstN.fa)",
     [](const std::string& v, options& o, std::string& why) { return count("--first", v, o.first, why); }, none,
     nothing},
    {"--sample", nullptr, "--sample N", true, nullptr, filecheck::none,
     "analyse N records drawn at random (INPUT.sampleN.seedS.fa)",
     [](const std::string& v, options& o, std::string& why) { return count("--sample", v, o.sample, why); }, none,
     nothing},
    {"--seed", nullptr, "--seed S", true, nullptr, filecheck::none,
     "the draw of --sample, of a genomic control and of the\n"
     "held-out parts (default 1)",
     [](const std::string& v, options& o, std::string& why) { return count("--seed", v, o.seed, why); }, none,
     nothing},
    {"--dyads", nullptr, "--dyads", false, n::dyads, filecheck::none,
     "search spaced dyads too: two words of 3 letters, 0 to 20 free\n"
     "letters apart (CGG-N11-CCG); the best join the motifs, the\n"
     "100 best are listed in INPUT.dyads.tsv",
     [](const std::string&, options& o, std::string&) { return o.dyads = true; },
     [](const std::string& t, options& o, std::string&) {
       // Text other than "0" switches dyads on; the empty text of a search left off is skipped by
       // optionsfromsettings.
       o.dyads = t != "0";
       return true;
     },
     [](const options& o) { return std::string(o.dyads ? "1" : ""); }},
    {"--dyad-words", nullptr, "--dyad-words L", true, n::dyadwords, filecheck::none,
     "their word length from 3 to 5, or a range (3-5); default 3",
     [](const std::string& v, options& o, std::string& why) {
       int low = 0, high = 0;
       // wordrange must succeed before low and high are compared. The last test refuses a range
       // written backwards, such as 5 to 3, which the two limits alone would let through.
       if (!wordrange(v, low, high) || low < 3 || high > 5 || low > high) {
         why = "--dyad-words takes a length or a range of lengths from 3 to 5 (3-5), not \"" + v + "\"";
         return false;
       }
       o.dyadminword = low;
       o.dyadmaxword = high;
       // Naming word lengths asks for the dyad search by itself, without --dyads.
       return o.dyads = true;
     },
     [](const std::string& t, options& o, std::string& why) {
       int low = 0, high = 0;
       // Wider than the flag: lengths 1 and 2 are accepted here, while --dyad-words starts at 3.
       if (!wordrange(t, low, high) || low < 1 || low > high || high > 5) {
         why = "it takes a word length or a range of them from 1 to 5 (3-5)";
         return false;
       }
       // dyads is left alone, unlike with the flag, since it arrives by its own setting.
       o.dyadminword = low;
       o.dyadmaxword = high;
       return true;
     },
     words},
    {"--dyad-mismatch", nullptr, "--dyad-mismatch", false, n::dyadmismatches, filecheck::none,
     "a dyad occurs with one mismatch over its two words too",
     [](const std::string&, options& o, std::string&) {
       o.dyadmismatches = 1;
       return o.dyads = true;
     },
     [](const std::string& t, options& o, std::string& why) {
       if (t != "0" && t != "1") why = "it takes 0 or 1";
       else o.dyadmismatches = t == "1" ? 1 : 0;
       return why.empty();
     },
     [](const options& o) { return std::string(o.dyads ? (o.dyadmismatches ? "1" : "0") : ""); }},
    {"--centred", "--centered", "--centred", false, n::centred, filecheck::none,
     "the sequences are centred on summits: test where the sites lie\n"
     "(done anyway when their lengths are within 10 %)",
     [](const std::string&, options& o, std::string&) { return o.centred = true; },
     [](const std::string& t, options& o, std::string&) {
       o.centred = t == "1";
       return true;
     },
     [](const options& o) { return std::string(o.centred ? "1" : ""); }},
    {"--sites", nullptr, "--sites any", true, n::sites, filecheck::none,
     "list every site of p-value 1e-4 or less of each family's refined\n"
     "matrix, not the best of each sequence that holds one",
     [](const std::string& v, options& o, std::string& why) {
       if (v != "any" && v != "best") why = "--sites takes best or any, not \"" + printable(v) + "\"";
       else o.anysites = v == "any";
       return why.empty();
     },
     [](const std::string& t, options& o, std::string&) {
       // Text other than "any" means the best site and is not refused. tosetting writes "best" as
       // well, so this option is handed on even at its default.
       o.anysites = t == "any";
       return true;
     },
     [](const options& o) { return std::string(o.anysites ? "any" : "best"); }},
};

}  // namespace

const std::vector<analysisoption>& analysisoptiontable() { return table; }

const analysisoption* findoption(const std::string& word) {
  // Words match whole, so "--taxon=fungi" finds nothing. The alias is tested for null first
  // because comparing a string with a null pointer is undefined.
  for (const analysisoption& o : table)
    if (word == o.flag || (o.alias != nullptr && word == o.alias)) return &o;
  return nullptr;
}

std::string groupsfault(const std::string& list) {
  std::size_t from = 0;
  bool any = false;
  // Using <= lets the piece after the last comma be looked at and gives an empty list one empty
  // piece. "fungi,,plants" has 13 characters: from goes 0, 6, 7, then 14, which ends the loop.
  while (from <= list.size()) {
    std::size_t comma = list.find(',', from);
    // Without this, comma + 1 would wrap from npos to 0 and the loop would start again.
    if (comma == std::string::npos) comma = list.size();
    const std::string group = list.substr(from, comma - from);
    from = comma + 1;
    if (group.empty()) continue;
    any = true;
    if (std::find(std::begin(jaspargroups), std::end(jaspargroups), group) == std::end(jaspargroups))
      return "unknown JASPAR group \"" + group +
             "\" for --taxon (the groups: fungi, insects, nematodes, plants, urochordates, vertebrates)";
  }
  return any ? "" : "--taxon names no JASPAR group";
}

std::string optionusage() {
  constexpr std::size_t column = 19;
  std::string text;
  for (const analysisoption& o : table) {
    std::string head = std::string("  ") + o.shown;
    // "  --size N" has 10 characters and gets 9 blanks. "  --shuffled-control" has 20, past the
    // column, and gets two so that flag and help stay apart; subtracting there would wrap the
    // unsigned size.
    head += head.size() < column ? std::string(column - head.size(), ' ') : std::string("  ");
    text += head;
    for (const char* c = o.help; *c != '\0'; ++c) {
      text += *c;
      if (*c == '\n') text += std::string(column, ' ');
    }
    text += '\n';
  }
  return text;
}

analysisoptions optionsfromsettings(std::string& refused) {
  analysisoptions o;
  for (const analysisoption& entry : table) {
    if (entry.setting == nullptr) continue;
    const char* v = std::getenv(entry.setting);
    const std::string text = v != nullptr ? v : "";
    std::string why;
    // The order of the tests matters: fromsetting runs even after an earlier refusal, so later
    // settings are still read, while refused keeps the first reason. It must come in empty, or no
    // reason is recorded.
    if (!text.empty() && !entry.fromsetting(text, o, why) && refused.empty())
      refused = std::string(entry.setting) + " is \"" + text + "\": " + why;
  }
  return o;
}

// An option whose text is empty is passed over, which does not clear a value its variable already
// has in the environment.
void passoptions(const analysisoptions& o) {
  for (const analysisoption& entry : table)
    if (entry.setting != nullptr)
      if (const std::string text = entry.tosetting(o); !text.empty()) passsetting(entry.setting, text);
}

}  // namespace mokaru
