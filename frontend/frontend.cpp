#include "frontend.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysisfiles.h"
#include "analysisoptions.h"
#include "backgrounds.h"
#include "childprocess.h"
#include "heldoutruns.h"
#include "fastarecords.h"
#include "inputcheck.h"
#include "inputfile.h"
#include "matrixfiles.h"
#include "outputfile.h"
#include "paths.h"
#include "peakset.h"
#include "settings.h"
#include "status.h"
#include "textutil.h"

namespace frontend {

namespace fs = std::filesystem;

namespace {

// Joins with colons and no leading one: FreqFiles and /a give FreqFiles:/a.
std::string joinpath(const std::vector<std::string>& dirs) {
  std::string joined;
  for (const std::string& d : dirs) joined += (joined.empty() ? "" : ":") + d;
  return joined;
}

// Runs `path` with `args` (args[0] included) and waits for it; returns its
// exit status, 128 + the signal that ended it, or 1 when it cannot start. It
// ends with mokaru; a signal that stops mokaru goes on to it and then ends
// mokaru too.
int spawnandwait(const std::string& path, const std::vector<std::string>& args, std::FILE* err) {
  mokaru::passonsignals();
  const mokaru::childresult r = mokaru::runchild(path, args);
  // Comes before the child's result: a child ended by the signal passed on to it would otherwise
  // be reported as a failure of its own.
  if (const int sig = mokaru::stoppingsignal()) mokaru::endbysignal(sig);
  if (r.starterror != 0) {
    return mokaru::fail(err, "mokaru: cannot start %s: %s\n", path.c_str(), std::strerror(r.starterror));
  }
  // A child ended by signal 15 gives 143, as a shell would report it.
  return r.signal != 0 ? 128 + r.signal : r.status;
}

// A background code names two files: a "/" would lead to another folder,
// and a control character (a line end) would break the files that name it.
bool plaincode(const std::string& code, std::FILE* err) {
  bool plain = !code.empty();
  for (unsigned char c : code)
    if (c == '/' || c < 0x20 || c == 0x7F) plain = false;
  if (!plain)
    std::fprintf(err,
                 "mokaru: \"%s\" cannot be a background code: a code holds no \"/\" and no "
                 "control character\n",
                 mokaru::printable(code).c_str());
  return plain;
}

// Lists three standard places in the order searchpath gives them. Folders the user adds to the
// search path are not among them.
void listcodes(const installation& where, std::FILE* out) {
  const std::pair<const char*, std::string> places[] = {
      {"in ./FreqFiles", "FreqFiles"},
      {"yours", where.userbackgrounds},
      {"installed", where.backgrounds},
  };
  for (const auto& [label, dir] : places) {
    std::string codes;
    for (const std::string& c : mokaru::backgroundcodes(dir)) codes += " " + c;
    // The width of 15 is that of the longest label with its colon, "in ./FreqFiles:", so the codes
    // line up.
    std::fprintf(out, "  %-15s%s   in %s\n", (std::string(label) + ":").c_str(),
                 codes.empty() ? " (none)" : codes.c_str(), dir.c_str());
  }
}

void backgroundhint(const installation& where, const std::string& code, std::FILE* err) {
  std::fprintf(err, "\nmokaru: there is no background \"%s\". The backgrounds at hand:\n",
               code.c_str());
  listcodes(where, err);
  std::fprintf(err,
               "Build one from your own sequences (for example the input itself) with\n"
               "  mokaru background %s --markov 2 --both-strands --taxon GROUP sequences.fa\n"
               "(GROUP: the JASPAR group of the species, vertebrates, insects, nematodes, plants,\n"
               "fungi or urochordates, for the known factors; see mokaru --help), then run the\n"
               "analysis again.\n",
               code.c_str());
}

// The folder of the search path that holds `code`, empty when none does.
std::string folderof(const std::vector<std::string>& dirs, const std::string& code) {
  // The first folder wins, so the order of dirs decides which background of a code is used.
  for (const std::string& d : dirs)
    if (mokaru::holdsbackground(d, code)) return d;
  return "";
}

// "<folder>/<CODE>.about": how a background of the user's was built, and the
// JASPAR groups its later analyses name their motifs from.
std::string aboutfile(const std::string& folder, const std::string& code) {
  return folder + "/" + code + ".about";
}

// The value of a "key: value" line of a background's description.
std::string aboutvalue(const std::string& folder, const std::string& code, const std::string& key) {
  // A missing file reads like one without the key. The first matching line counts: for the key
  // taxon, "taxon: fungi" gives the text from position 5 + 2 on, fungi.
  mokaru::inputfile f(aboutfile(folder, code));
  std::string line;
  while (f.ok() && mokaru::readline(f, line))
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  return "";
}

int background(int argc, const char* const* argv, const installation& where,
               const std::vector<std::string>& dirs, std::FILE* out, std::FILE* err) {
  const bool help = argc == 2 || std::strcmp(argv[2], "-h") == 0 ||
                    std::strcmp(argv[2], "--help") == 0;
  // The user's folder comes first, so that a -o of their own still wins.
  std::vector<std::string> args{"freqmaker.out", "-o", where.userbackgrounds};
  std::string taxon, code, built;
  std::vector<std::string> files;
  bool replace = false;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (!help && word == "--taxon" && i + 1 < argc) {
      taxon = argv[++i];
      continue;
    }
    if (!help && word == "--replace") {
      replace = true;
      continue;
    }
    if (i == 2 && !word.empty() && word[0] != '-') {
      if (!help && !plaincode(word, err)) return 1;
      code = mokaru::uppercase(word);  // codes are matched without regard to case
      args.push_back(code);
      continue;
    }
    args.push_back(word);
    built += " " + word;
    if (mokaru::isfile(word)) files.push_back(word);
  }
  if (!help) {
    if (const std::string why = taxon.empty() ? "" : mokaru::groupsfault(taxon); !why.empty())
      return mokaru::fail(err, "mokaru: %s\n", why.c_str());
    const std::string there = code.empty() ? "" : folderof(dirs, code);
    if (!there.empty() && !replace) {
      return mokaru::fail(err,
                          "mokaru: a background %s already exists in %s; one built in your folder would "
                          "take its place in every analysis. Give --replace to build it all the same, or "
                          "choose another code.\n",
                          code.c_str(), there.c_str());
    }
    std::error_code ec;
    fs::create_directories(where.userbackgrounds, ec);
    if (ec) {
      return mokaru::fail(err, "mokaru: cannot create your background folder %s: %s\n",
                          where.userbackgrounds.c_str(), ec.message().c_str());
    }
  }
  std::fflush(out);
  if (help) {
    std::fputs("mokaru background CODE [--taxon GROUP] [--replace] [options] SEQUENCES...\n"
               "  --taxon GROUP  stored with the background (CODE.about) for later analyses\n"
               "  --replace      build a code that exists on the search path all the same\n"
               "The options of the underlying freqmaker:\n\n",
               out);
    std::fflush(out);
    mokaru::passsetting(mokaru::settingname::calledas, "mokaru background");
  }
  const int status = spawnandwait(where.programs + "/freqmaker.out", args, err);
  if (status != 0 || help || code.empty()) return status;
  // Beside the two files: what they were built from, for later analyses
  // (the JASPAR groups) and for the user.
  long long sequences = 0;
  std::string from;
  for (const std::string& file : files) {
    inputsummary in;
    if (readinput(file, in)) sequences += static_cast<long long>(in.records.size());
    from += (from.empty() ? "" : ", ") + file;
  }
  std::string text = "code: " + code + "\n";
  if (!taxon.empty()) text += "taxon: " + taxon + "\n";
  text += "built: freqmaker" + built + "\n";
  text += "from: " + from + "\nsequences: " + std::to_string(sequences) + "\ndate: " + mokaru::utcnow() + "\n";
  std::string folder = where.userbackgrounds;
  for (std::size_t k = 1; k + 1 < args.size(); ++k)
    if (args[k] == "-o" || args[k] == "--outdir") folder = args[k + 1];  // the last -o wins
  return mokaru::writewhole(aboutfile(folder, code), text, err) ? 0 : 1;
}

// The words after ANALYSIS that the launcher takes as options, and a warning
// for each word it would ignore.
void warnwords(const std::vector<std::string>& words, std::FILE* err) {
  // Starts at 3, after INPUT, SPECIES and ANALYSIS. In A S M T5 T20 the fifth option draws the
  // warning. Nothing is taken out of words: the launcher still gets them all.
  int taken = 0;
  for (std::size_t k = 3; k < words.size(); ++k) {
    const std::string& w = words[k];
    // A T needs at least one digit: the size test refuses a bare T, for which all_of would be
    // true.
    const bool option = w == "A" || w == "S" || w == "M" ||
                        (w.size() > 1 && w[0] == 'T' &&
                         std::all_of(w.begin() + 1, w.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (option && ++taken <= 4) continue;
    if (option) {
      std::fprintf(err, "mokaru: word '%s' comes after four options: ignored\n", w.c_str());
      continue;
    }
    // The hints are for options in the wrong case, such as s or t5, and for a T followed by
    // something other than digits.
    std::string hint;
    const std::string u = mokaru::uppercase(w);
    if (u == "A") hint = "; A means every sequence must hold the motif";
    if (u == "S") hint = "; S means both strands";
    if (u == "M") hint = "; M means every occurrence counts";
    if (u.size() > 1 && u[0] == 'T') hint = "; T<number> (upper case T, then digits) sets the motifs reported per run";
    std::fprintf(err, "mokaru: word '%s' is not an option (A, S, M, T<number>): ignored%s\n", w.c_str(),
                 hint.c_str());
  }
}

}  // namespace

// Finds the programs from the path of the running one. /usr/local/bin/mokaru leads to
// /usr/local/libexec/mokaru and /usr/local/share/mokaru/FreqFiles; when the launcher is not there,
// it is looked for in mokaru's own folder. On false, programs and backgrounds are left as they
// were, so run has nothing to start.
bool locate(const std::string& self, installation& where) {
  const fs::path bin = fs::path(self).parent_path();
  const fs::path prefix = bin.parent_path();
  where.userbackgrounds = userbackgrounddir();
  if (mokaru::isfile((prefix / "libexec/mokaru/mokarulauncher.out").string())) {
    where.programs = (prefix / "libexec/mokaru").string();
    where.backgrounds = (prefix / "share/mokaru/FreqFiles").string();
    return true;
  }
  if (mokaru::isfile((bin / "mokarulauncher.out").string())) {
    where.programs = bin.string();
    where.backgrounds = (bin / "FreqFiles").string();
    return true;
  }
  return false;
}

// The suite's own setting wins, then the XDG data folder, then the one below HOME. The result is
// never empty: without a HOME it lies under the working directory.
std::string userbackgrounddir() {
  if (const std::string own = mokaru::readsettings().backgrounds; !own.empty()) return own;
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over, as the XDG rules ask.
  if (data != nullptr && *data == '/') return std::string(data) + "/mokaru/FreqFiles";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.local/share/mokaru/FreqFiles";
}

// The order is the precedence: folderof takes the first folder that holds a code. userpath may be
// null, which adds nothing. FreqFiles is relative, so what it holds depends on the working
// directory.
std::vector<std::string> searchpath(const installation& where, const char* userpath) {
  std::vector<std::string> dirs{"FreqFiles"};
  if (userpath != nullptr)
    for (const std::string& dir : mokaru::splitpath(userpath)) dirs.push_back(dir);
  dirs.push_back(where.userbackgrounds);
  dirs.push_back(where.backgrounds);
  return dirs;
}

void usage(const installation& where, std::FILE* out) {
  std::fputs(
      "Usage: mokaru [options] INPUT SPECIES ANALYSIS [A] [S] [M] [T<number>]\n"
      "  or:  mokaru --genome GENOME [--size N|given] [options] PEAKS SPECIES|control ANALYSIS ...\n"
      "  or:  mokaru background CODE [--taxon GROUP] [--replace] [options] SEQUENCES...\n"
      "  or:  mokaru locate OLIGO SUBSTITUTIONS INPUT [S]\n"
      "  or:  mokaru scan MOTIFS SEQUENCES [--p P] [--background CODE] [-o PREFIX]\n"
      "  or:  mokaru --help | --version\n"
      "\n"
      "Finds the transcription-factor binding sites shared by the sequences of INPUT\n"
      "(FASTA, plain or gzip-compressed): the oligos of length 6 to 12 that occur, with a\n"
      "few mismatches, in more sequences and more often than the background of SPECIES\n"
      "predicts. The reports INPUT.mok (text) and INPUT.html, and the motif list\n"
      "INPUT.mix, are written beside INPUT, with the advised motifs as files other tools\n"
      "read: INPUT.meme (MEME), INPUT.transfac, INPUT.sites.bed, INPUT.sites.gff and the\n"
      "table INPUT.motifs.tsv (and .json), ranked by E-value.\n"
      "\n",
      out);
  std::fputs(mokaru::optionusage().c_str(), out);
  std::fputs(
      "Options stand anywhere on the line. An input of more than 5000 records is\n"
      "refused before anything is written: analyse a part of it.\n"
      "\n"
      "Analyses, as runs of length W with e mismatches (W, e):\n"
      "  small     (6, 1) (8, 2)\n"
      "  medium    (6, 1) (8, 2) (10, 3)\n"
      "  large     (6, 1) (8, 2) (10, 3) (12, 4)\n"
      "  extra     (6, 1) (8, 3) (10, 4) (12, 4)\n"
      "\n"
      "Options, after ANALYSIS, each a word of its own:\n"
      "  A          every sequence must hold the motif (default: half of them)\n"
      "  S          search both strands\n"
      "  M          count every occurrence (default: one per sequence)\n"
      "  T<number>  report the top <number> motifs of each run (default: 10)\n"
      "\n"
      "Backgrounds (SPECIES names the files <SPECIES>.8.freq and <SPECIES>.6.freq; a\n"
      "code is matched without regard to case, its files are upper case),\n"
      "searched in ./FreqFiles of the working directory, the folders MOKARU_FREQFILES\n"
      "names, your folder, then the installed one.",
      out);
  // A manual page is made once, on another machine than the user's: it
  // names no codes, which `mokaru --help` lists as they are at hand.
  if (mokaru::readsettings().manual) {
    std::fputs(" mokaru --help lists the codes at hand.\n", out);
  } else {
    std::fputs(" At hand now:\n", out);
    listcodes(where, out);
  }
  std::fprintf(out,
               "Your folder: %s\n"
               "(MOKARU_BACKGROUNDS moves it.) Shipped: SC yeast, DM fly, CE worm, EC E. coli.\n"
               "\n"
               "mokaru background CODE builds a background into your folder with freqmaker\n"
               "(refused when CODE exists on the search path, unless --replace is given;\n"
               "--taxon GROUP is stored with it in CODE.about for later analyses):\n"
               "  --markov K --both-strands   an order-K Markov chain fitted to the sequences\n"
               "                              (K = 2 for ChIP peaks of an unshipped species)\n"
               "  --shuffle N --seed S        N dinucleotide shuffles of each sequence\n"
               "  (neither)                   the 8-mer and 6-mer counts of the sequences, for\n"
               "                              promoters or a control set of the species\n"
               "for example: mokaru background OCT4BG --markov 2 --both-strands --taxon vertebrates\n"
               "             peaks.fa.gz\n"
               "Every freqmaker option: mokaru background --help\n"
               "\n"
               "mokaru scan MOTIFS SEQUENCES lists the windows of the sequences that the\n"
               "matrices of a MEME or TRANSFAC file (INPUT.meme, JASPAR's) match with a p-value\n"
               "of 1e-4 or less, on both strands, with q-values: mokaru scan --help.\n"
               "\n"
               "The motif finder and the adviser run on every processor at hand;\n"
               "MOKARU_THREADS=N sets the number (the results are the same for any number).\n"
               "\n"
               "Exit status: 0; 22 when the analysis advises no motif; 1 on an error.\n",
               where.userbackgrounds.c_str());
}

namespace {

// The options mokaru takes wherever they stand, and which of them the
// command line gave; the other words are the launcher's: INPUT SPECIES
// ANALYSIS [A] [S] [M] [T<number>].
struct analysisrequest : mokaru::analysisoptions {
  std::set<std::string> given;  // the flags given
  std::vector<std::string> words;
  bool gave(const char* flag) const { return given.count(flag) > 0; }
};

// What the table leaves to mokaru of an option's file: a control must be
// FASTA holding A, C, G or T, a matrix file must hold matrices.
bool checkfile(mokaru::filecheck checked, const std::string& v, std::FILE* err) {
  if (checked == mokaru::filecheck::control) {
    inputsummary summary;
    const char* fault = !readinput(v, summary) ? "is not FASTA"
                        : summary.acgt == 0    ? "holds no A, C, G or T: no site can be counted in it"
                                               : nullptr;
    if (fault != nullptr) std::fprintf(err, "mokaru: the control file %s %s\n", v.c_str(), fault);
    return fault == nullptr;
  } else if (checked == mokaru::filecheck::matrices) {
    std::vector<motifexport::knownmatrix> matrices;
    return motifexport::readmatrices(v, matrices, err);
  }
  return true;
}

int parserequest(int argc, const char* const* argv, analysisrequest& r, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const mokaru::analysisoption* option = mokaru::findoption(word);
    if (option == nullptr) {
      if (word.size() > 2 && word.compare(0, 2, "--") == 0)
        return mokaru::fail(err, "mokaru: unknown option %s (see mokaru --help)\n", mokaru::printable(word).c_str());
      r.words.push_back(word);
      continue;
    }
    std::string value;
    if (option->takesvalue) {
      if (i + 1 >= argc) return mokaru::fail(err, "mokaru: %s needs a value\n", word.c_str());
      value = argv[++i];
    }
    // What the analysis would only find out after its search.
    if (std::string why; !option->fromflag(value, r, why)) return mokaru::fail(err, "mokaru: %s\n", why.c_str());
    if (!checkfile(option->checked, value, err)) return 1;
    r.given.insert(option->flag);
  }
  if (r.first > 0 && r.sample > 0) {
    return mokaru::fail(err, "mokaru: --first and --sample cannot go together\n");
  }
  if (r.size != 200 && r.genome.empty()) {
    return mokaru::fail(err, "mokaru: --size goes with --genome\n");
  }
  if (r.gave("--seed") && r.sample == 0 && r.genome.empty() && !r.heldout) {
    return mokaru::fail(err, "mokaru: --seed goes with --sample, --genome or the held-out test\n");
  }
  return mokaru::proceed;
}

// Where the analysis reads its input and writes beside it: the input itself,
// or in the output folder a link to it (named as the input). Returns an
// empty text after a message when the folder cannot take it.
std::string placeinput(const std::string& input, const std::string& outdir, std::FILE* err) {
  if (outdir.empty()) return input;
  std::error_code ec;
  fs::create_directories(outdir, ec);
  if (ec) {
    std::fprintf(err, "mokaru: cannot create the output folder %s: %s\n", outdir.c_str(), ec.message().c_str());
    return "";
  }
  const std::string placed = outdir + "/" + fs::path(input).filename().string();
  struct stat here {}, there {};
  if (stat(input.c_str(), &there) != 0) return input;  // the launcher says it is missing
  // lstat looks at the entry itself, where stat would follow a link. A file that is no link is not
  // overwritten: it is accepted when device and inode show that it is the input, and refused
  // otherwise.
  if (lstat(placed.c_str(), &here) == 0) {
    if (!S_ISLNK(here.st_mode)) {
      struct stat same {};
      if (stat(placed.c_str(), &same) == 0 && same.st_dev == there.st_dev && same.st_ino == there.st_ino)
        return placed;  // the folder is the input's own
      std::fprintf(err, "mokaru: %s exists and is not %s: choose another output folder\n", placed.c_str(),
                   input.c_str());
      return "";
    }
    unlink(placed.c_str());
  }
  // A link's relative target is resolved from the link's own folder, so a relative input path
  // would lead astray; it is made absolute first.
  const std::string target = fs::absolute(input, ec).string();
  if (ec || symlink(target.c_str(), placed.c_str()) != 0) {
    std::fprintf(err, "mokaru: cannot link %s into %s: %s\n", input.c_str(), outdir.c_str(), std::strerror(errno));
    return "";
  }
  return placed;
}

// The part of the input that --first or --sample asks for, written as
// "<input>.firstN.fa" or "<input>.sampleN.seedS.fa" beside the input (or in
// the output folder); `summary` becomes that part's. Returns its path, or an
// empty text after a message.
std::string writesubset(const analysisrequest& request, const std::string& input, inputsummary& summary,
                        std::FILE* err) {
  const std::size_t records = summary.records.size();
  const std::size_t n = static_cast<std::size_t>(request.first > 0 ? request.first : request.sample);
  const std::vector<std::size_t> chosen =
      request.first > 0 ? firstrecords(records, n) : samplerecords(records, n, static_cast<std::uint64_t>(request.seed));
  std::string text;
  for (std::size_t k : chosen) text += summary.records[k].text;
  std::string name = fs::path(input).filename().string();
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  name += request.first > 0 ? ".first" + std::to_string(chosen.size()) + ".fa"
                            : ".sample" + std::to_string(chosen.size()) + ".seed" + std::to_string(request.seed) + ".fa";
  const std::string folder = !request.outdir.empty() ? request.outdir : fs::path(input).parent_path().string();
  if (!request.outdir.empty()) {
    std::error_code ec;
    fs::create_directories(request.outdir, ec);  // a failure shows as the write's
  }
  const std::string subset = (folder.empty() ? "" : folder + "/") + name;
  // A file of that name that is not this very subset (a rerun's) is the user's.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(subset, ec))) {
    std::ifstream in(subset, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (held != text) {
      std::fprintf(err, "mokaru: %s exists and is not this part of %s: move it away, or write the analysis "
                        "elsewhere with -o FOLDER\n",
                   subset.c_str(), input.c_str());
      return "";
    }
  }
  if (!mokaru::writewhole(subset, text, err)) return "";
  const std::string said =
      request.first > 0
          ? "the first " + std::to_string(chosen.size()) + " of the " + std::to_string(records) + " sequences of " + input
          : "a random " + std::to_string(chosen.size()) + " of the " + std::to_string(records) + " sequences of " +
                input + " (seed " + std::to_string(request.seed) + ")";
  mokaru::passsetting(mokaru::settingname::subset, said);
  // A random part: the stages beside the de novo search take the whole.
  if (request.sample > 0) mokaru::passsetting(mokaru::settingname::wholeinput, input);
  std::fprintf(err, "mokaru: analysing %s, written to %s\n", said.c_str(), subset.c_str());
  std::vector<inputrecord> part;
  for (std::size_t k : chosen) part.push_back(std::move(summary.records[k]));
  summary.records = std::move(part);
  return subset;
}

// The first rows of the answer table, as a run in a terminal ends: site,
// support, E-value and names, the rows above E 1 left out.
void printanswer(const std::string& table, std::FILE* out) {
  std::ifstream in(table);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (header.empty()) header = cells;
    else rows.push_back(cells);
  }
  auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t rank = column("rank"), site = column("consensus"), support = column("support"),
                    e = column("e_value"), log10e = column("log10_e_value"), family = column("factor_family"),
                    names = column("names");
  if (names >= header.size()) return;
  std::size_t shown = 0, significant = 0;
  for (const auto& row : rows) significant += row.size() > log10e && std::atof(row[log10e].c_str()) <= 0.0;
  std::fprintf(out, "\nThe answer (%s): %zu site%s of E-value 1 or less", table.c_str(), significant,
               significant == 1 ? "" : "s");
  std::fputs(significant == 0 ? ".\n" : ":\n", out);
  for (const auto& row : rows) {
    if (row.size() <= names || std::atof(row[log10e].c_str()) > 0.0 || ++shown > 5) continue;
    std::string what = row[family];
    if (!row[names].empty()) {
      std::string list;
      for (char c : row[names]) list += c == ',' ? std::string(", ") : std::string(1, c);
      what += (what.empty() ? "" : ": ") + list;
    }
    std::fprintf(out, "%3s  %-20s %-18s E %-9s %s\n", row[rank].c_str(), row[site].c_str(), row[support].c_str(),
                 row[e].c_str(), mokaru::printable(what).c_str());
  }
  if (shown > 5) std::fprintf(out, "     and %zu more in the table\n", shown - 5);
}

// The command as typed, for the page and the table (quoted where a shell
// would need it).
std::string typedcommand(int argc, const char* const* argv) {
  std::string command = "mokaru";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool plain = !word.empty() && word.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/:=,+@%") == std::string::npos;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + (plain ? word : quoted + "'");
  }
  return command;
}

// The input, looked at before anything is written: the part --first or
// --sample asks for written out, the limit on records, the warnings, and
// its place in the output folder. Returns the path the launcher reads, or
// an empty text after a message.
std::string lookatinput(const analysisrequest& request, std::string input, inputsummary& summary, bool& readable,
                        std::FILE* err) {
  readable = readinput(input, summary, true);
  if (readable) {
    const std::size_t records = summary.records.size();
    if (request.first > 0 || request.sample > 0) {
      input = writesubset(request, input, summary, err);
      if (input.empty()) return "";
    } else if (records > static_cast<std::size_t>(mokaru::maxsequences)) {
      std::fprintf(err,
                   "mokaru: %s holds %zu sequences, more than the %d an analysis takes. Analyse a part "
                   "of them: the first %d with --first %d, or a random %d with --sample %d [--seed S].\n",
                   input.c_str(), records, mokaru::maxsequences, mokaru::maxsequences, mokaru::maxsequences,
                   mokaru::maxsequences, mokaru::maxsequences);
      return "";
    }
    warnrecords(summary, err);
    if (summary.records.size() < 3)
      std::fprintf(err,
                   "mokaru: warning: %s holds %zu sequence%s: a site shared by a set needs three at least, "
                   "and what is found in fewer is no more than a scan of %s\n",
                   input.c_str(), summary.records.size(), summary.records.size() == 1 ? "" : "s",
                   summary.records.size() == 1 ? "it" : "them");
  }
  if (request.first == 0 && request.sample == 0) {
    input = placeinput(input, request.outdir, err);
    if (input.empty()) return "";
  }
  return input;
}

// The default control of a shipped species' promoters: its own, written
// beside the input (`folder` holds the background `code`).
void promotercontrol(analysisrequest& request, const std::string& folder, const std::string& code,
                     const inputsummary& summary, const std::string& input, std::FILE* err) {
  if (request.control.empty() && request.genome.empty() && !request.shuffledcontrol && !regionheaders(summary)) {
    const std::string promoters = promoterfile(folder, code);
    std::string about;
    const std::string path = input + ".control.fa";
    if (!promoters.empty() && writepromotercontrol(promoters, code, summary, path, about, err)) {
      request.control = path;
      mokaru::passsetting(mokaru::settingname::control, path);
      mokaru::passsetting(mokaru::settingname::controlabout, about);
      std::fprintf(err, "mokaru: the control: %s, written to %s\n", about.c_str(), path.c_str());
    }
  }
}

// Why an analysis may have advised no motif.
void explainnomotif(const std::string& input, const inputsummary& summary, bool readable, std::FILE* err) {
  std::fprintf(err, "\nmokaru: no motif was advised for %s", input.c_str());
  const long long letters = summary.acgt + summary.others;
  if (readable && letters > 0 && summary.others * 2 > letters)
    std::fprintf(err, ": most of its letters (%lld of %lld) are not A, C, G or T. Is it DNA?\n",
                 summary.others, letters);
  else
    std::fputs(": no oligo of the plan is shared by enough of its sequences. A larger plan, S (both "
               "strands), or a set whose sequences share a site may find one.\n",
               err);
}

}  // namespace

// Peaks mode: the regions of `words[0]` read from the genome into
// <peaks>.fa (in the output folder when one is given), the default control
// drawn from the genome to match their GC content (<peaks>.control.fa), and
// a background built from that control when the code is CONTROL. `words[0]`
// becomes the FASTA, and `dirs` holds the control's background. False after
// a message.
bool frompeaks(analysisrequest& request, std::vector<std::string>& words, const installation& where,
               std::vector<std::string>& dirs, std::FILE* err) {
  const std::string peaksfile = words[0];
  std::vector<peaks::region> regions;
  if (!peaks::readregions(peaksfile, regions, err)) return false;
  peaks::genome g;
  if (!g.open(request.genome, fs::path(where.userbackgrounds).parent_path().string() + "/genome-indexes", err))
    return false;
  peaks::leftout left;
  const peaks::windowset found = peaks::readpeaks(g, regions, request.size, left);
  auto told = [&](const std::vector<std::string>& names, const char* why) {
    if (names.empty()) return;
    std::string first;
    for (std::size_t k = 0; k < std::min<std::size_t>(names.size(), 5); ++k) first += (k ? ", " : "") + names[k];
    std::fprintf(err, "mokaru: %zu of the %zu regions %s and are left out: %s%s\n", names.size(), regions.size(), why,
                 mokaru::printable(first).c_str(), names.size() > 5 ? ", ..." : "");
  };
  told(left.offend, "run off their chromosome's end");
  told(left.unknown, "lie on a chromosome the genome does not hold");
  told(left.mostlyn, "are mostly N");
  if (left.duplicates > 0)
    std::fprintf(err, "mokaru: %lld regions repeat another one's window and are read once\n", left.duplicates);
  if (found.texts.empty()) {
    std::fprintf(err, "mokaru: no region of %s could be read from %s\n", peaksfile.c_str(), request.genome.c_str());
    return false;
  }
  const std::string folder = !request.outdir.empty() ? request.outdir : fs::path(peaksfile).parent_path().string();
  if (!request.outdir.empty()) {
    std::error_code ec;
    fs::create_directories(request.outdir, ec);  // a failure shows as the write's
  }
  const std::string base = (folder.empty() ? "" : folder + "/") + fs::path(peaksfile).filename().string();
  if (!mokaru::writewhole(base + ".fa", peaks::fastatext(found), err)) return false;
  std::fprintf(err, "mokaru: %zu regions of %s read from %s (%s), written to %s.fa\n", found.texts.size(),
               peaksfile.c_str(), request.genome.c_str(),
               request.size > 0 ? (std::to_string(request.size) + " bases around each summit or centre").c_str()
                                : "as given",
               base.c_str());
  if (request.control.empty()) {
    constexpr int per = 2;
    const std::uint64_t seed = static_cast<std::uint64_t>(request.seed);
    long long unmatched = 0;
    const peaks::windowset control = peaks::gcmatchedcontrol(g, found, per, seed, unmatched);
    if (control.texts.empty()) {
      std::fprintf(err, "mokaru: no window of %s away from the peaks matches their GC content\n",
                   request.genome.c_str());
      return false;
    }
    if (!mokaru::writewhole(base + ".control.fa", peaks::fastatext(control), err)) return false;
    if (unmatched > 0)
      std::fprintf(err, "mokaru: warning: %lld of the control's %zu windows found no match of their GC content in "
                        "the genome; the control holds %zu\n",
                   unmatched, per * found.texts.size(), control.texts.size());
    const std::string about = std::to_string(control.texts.size()) + " random windows of " + request.genome +
                              " matched to the peaks' GC content (bins of 2 %, " + std::to_string(per) +
                              " a peak, away from the peaks, seed " + std::to_string(seed) + ")";
    mokaru::passsetting(mokaru::settingname::controlabout, about);
    std::fprintf(err, "mokaru: the control: %s, written to %s.control.fa\n", about.c_str(), base.c_str());
    request.control = base + ".control.fa";
  }
  if (words[1] == "CONTROL") {
    // The background of the control itself, as for peaks of an unshipped species.
    const std::string own = base + ".FreqFiles";
    std::vector<std::string> args{"freqmaker.out", "-o", own, "CONTROL", "--markov", "2", "--both-strands",
                                  request.control};
    if (spawnandwait(where.programs + "/freqmaker.out", args, err) != 0) return false;
    dirs.insert(dirs.begin(), own);
    mokaru::passsetting(mokaru::settingname::freqfiles, joinpath(dirs));
  }
  if (found.texts.size() > static_cast<std::size_t>(mokaru::maxsequences) && request.first == 0 &&
      request.sample == 0) {
    std::fprintf(err, "mokaru: %zu peaks, more than the %d an analysis takes: a random %d of them (seed %lld)\n",
                 found.texts.size(), mokaru::maxsequences, mokaru::maxsequences, request.seed);
    request.sample = mokaru::maxsequences;
  }
  words[0] = base + ".fa";
  return true;
}

int run(int argc, const char* const* argv, const installation& where, std::FILE* out,
        std::FILE* err) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(where, out);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "mokaru %s\n", MOKARU_VERSION);
    return 0;
  }
  const mokaru::suitesettings given = mokaru::readsettings();
  std::vector<std::string> dirs = searchpath(where, given.hasfreqfiles ? given.freqfiles.c_str() : nullptr);
  mokaru::passsetting(mokaru::settingname::freqfiles, joinpath(dirs));
  mokaru::passsetting(mokaru::settingname::programs, where.programs);
  if (argc >= 2 && std::strcmp(argv[1], "background") == 0)
    return background(argc, argv, where, dirs, out, err);
  if (argc >= 2 && std::strcmp(argv[1], "locate") == 0) {
    // mokaru locate OLIGO SUBSTITUTIONS INPUT [S]: the locator's own order
    // is INPUT OLIGO SUBSTITUTIONS [S].
    if (argc < 5) {
      return mokaru::fail(err, "Usage: mokaru locate OLIGO SUBSTITUTIONS INPUT [S]\n");
    }
    std::vector<std::string> args{"./locator.out", argv[4], argv[2], argv[3]};
    for (int i = 5; i < argc; ++i) args.push_back(argv[i]);
    std::fflush(out);
    return spawnandwait(where.programs + "/locator.out", args, err);
  }
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) {
    std::vector<std::string> args{"mokaru scan"};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    std::fflush(out);
    return spawnandwait(where.programs + "/motifscan.out", args, err);
  }
  // The options of the environment, then the command line's.
  analysisrequest request;
  static_cast<mokaru::analysisoptions&>(request) = given.options;
  if (const int status = parserequest(argc, argv, request, err); status != mokaru::proceed) return status;
  // A setting of the environment that the options do not replace, checked before the search.
  const bool dyadsgiven = request.gave("--dyads") || request.gave("--dyad-words") || request.gave("--dyad-mismatch");
  if (!given.refused.empty() && !dyadsgiven) {
    return mokaru::fail(err, "mokaru: %s\n", mokaru::printable(given.refused).c_str());
  }
  mokaru::passsetting(mokaru::settingname::command, typedcommand(argc, argv));
  if (request.words.size() < 3) {
    usage(where, err);
    return 1;
  }
  std::vector<std::string>& words = request.words;
  if (!plaincode(words[1], err)) return 1;
  words[1] = mokaru::uppercase(words[1]);  // codes are matched without regard to case
  warnwords(words, err);
  const bool fromcontrol = !request.genome.empty() && words[1] == "CONTROL";

  // The background, looked for before anything is written: the launcher's
  // own check, made here so that a missing code leaves no output folder.
  if (!fromcontrol && folderof(dirs, words[1]).empty()) {
    bool missing = false;
    if (const std::string fault = mokaru::backgroundfault(words[1], missing); !fault.empty()) {
      std::fputs(fault.c_str(), err);
      if (missing) backgroundhint(where, words[1], err);
      return 1;
    }
  }
  if (!request.genome.empty() && !frompeaks(request, words, where, dirs, err)) return 1;

  // The input, looked at before anything is written.
  inputsummary summary;
  bool readable = false;
  const std::string input = lookatinput(request, words[0], summary, readable, err);
  if (input.empty()) return 1;
  if (!request.gave("--taxon")) {
    // A background of the user's may name its JASPAR groups.
    const std::string folder = folderof(dirs, words[1]);
    const std::string taxon = folder.empty() ? "" : aboutvalue(folder, words[1], "taxon");
    if (!taxon.empty()) request.taxon = taxon;
  }
  mokaru::passoptions(request);

  // A promoter set of a shipped species is compared with the species' own
  // promoters (peaks, with their genomic control, are not promoters).
  if (readable) promotercontrol(request, folderof(dirs, words[1]), words[1], summary, input, err);
  heldouttraining training;
  if (request.heldout && readable &&
      trainheldout(where.programs + "/mokarulauncher.out", input, summary,
                   std::vector<std::string>(words.begin() + 1, words.end()), request.control,
                   static_cast<std::uint64_t>(request.seed), training, err))
    mokaru::passsetting(mokaru::settingname::heldout, training.plan);

  // The launcher is started under its own name, so that the reports are the
  // same as those of a run in the programs' folder.
  std::vector<std::string> args{"./mokarulauncher.out", input};
  args.insert(args.end(), words.begin() + 1, words.end());
  std::fflush(out);
  const int status = spawnandwait(where.programs + "/mokarulauncher.out", args, err);
  removetraining(training);
  if (status != 0 && folderof(dirs, words[1]).empty()) backgroundhint(where, words[1], err);
  if (status == mokaru::nomotif) explainnomotif(input, summary, readable, err);
  const std::string page = input + ".summary.html";
  if (status == mokaru::succeeded) printanswer(input + ".answer.tsv", out);
  if ((status == mokaru::succeeded || status == mokaru::nomotif) && mokaru::isfile(page))
    std::fprintf(out, "\nResults page: %s\n", page.c_str());
  return status;
}

}  // namespace frontend
