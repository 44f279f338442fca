#include "frontend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "backgrounds.h"
#include "childprocess.h"
#include "paths.h"

namespace frontend {

namespace fs = std::filesystem;

namespace {

std::string joinpath(const std::vector<std::string>& dirs) {
  std::string joined;
  for (const std::string& d : dirs) joined += (joined.empty() ? "" : ":") + d;
  return joined;
}

bool hasbackground(const std::vector<std::string>& dirs, const std::string& code) {
  for (const std::string& d : dirs)
    if (mokaru::holdsbackground(d, code)) return true;
  return false;
}

// Runs `path` with `args` (args[0] included) and waits for it; returns its
// exit status, 128 + the signal that ended it, or 1 when it cannot start. It
// ends with mokaru; a signal that stops mokaru goes on to it and then ends
// mokaru too.
int spawnandwait(const std::string& path, const std::vector<std::string>& args, std::FILE* err) {
  mokaru::passonsignals();
  const mokaru::childresult r = mokaru::runchild(path, args);
  if (const int sig = mokaru::stoppingsignal()) mokaru::endbysignal(sig);
  if (r.starterror != 0) {
    std::fprintf(err, "mokaru: cannot start %s: %s\n", path.c_str(), std::strerror(r.starterror));
    return 1;
  }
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
                 code.c_str());
  return plain;
}

void listcodes(const installation& where, std::FILE* out) {
  const std::pair<const char*, std::string> places[] = {
      {"in ./FreqFiles", "FreqFiles"},
      {"yours", where.userbackgrounds},
      {"installed", where.backgrounds},
  };
  for (const auto& [label, dir] : places) {
    std::string codes;
    for (const std::string& c : mokaru::backgroundcodes(dir)) codes += " " + c;
    std::fprintf(out, "  %-15s%s\n", (std::string(label) + ":").c_str(),
                 codes.empty() ? " (none)" : codes.c_str());
  }
}

void backgroundhint(const installation& where, const std::string& code, std::FILE* err) {
  std::fprintf(err, "\nmokaru: there is no background \"%s\". The backgrounds at hand:\n",
               code.c_str());
  listcodes(where, err);
  std::fprintf(err,
               "Build one from your own sequences (for example the input itself) with\n"
               "  mokaru background %s --markov 2 --both-strands sequences.fa\n"
               "(see mokaru --help), then run the analysis again.\n",
               code.c_str());
}

int background(int argc, const char* const* argv, const installation& where, std::FILE* out,
               std::FILE* err) {
  // The user's folder comes first, so that a -o of their own still wins.
  std::vector<std::string> args{"freqmaker.out", "-o", where.userbackgrounds};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  const bool help = argc == 2 || std::strcmp(argv[2], "-h") == 0 ||
                    std::strcmp(argv[2], "--help") == 0;
  if (!help) {
    if (argc > 2 && argv[2][0] != '-' && !plaincode(argv[2], err)) return 1;
    std::error_code ec;
    fs::create_directories(where.userbackgrounds, ec);
    if (ec) {
      std::fprintf(err, "mokaru: cannot create your background folder %s: %s\n",
                   where.userbackgrounds.c_str(), ec.message().c_str());
      return 1;
    }
  }
  std::fflush(out);
  return spawnandwait(where.programs + "/freqmaker.out", args, err);
}

}  // namespace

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

std::string userbackgrounddir() {
  const char* own = std::getenv("MOKARU_BACKGROUNDS");
  if (own != nullptr && *own != '\0') return own;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') return std::string(data) + "/mokaru/FreqFiles";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/.local/share/mokaru/FreqFiles";
}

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
      "Usage: mokaru [--taxon GROUP] [--control FILE] [--matrices FILE] INPUT SPECIES ANALYSIS\n"
      "              [A] [S] [M] [T<number>]\n"
      "  or:  mokaru background CODE [freqmaker options] SEQUENCES [SEQUENCES ...]\n"
      "  or:  mokaru --help | --version\n"
      "\n"
      "Finds the transcription-factor binding sites shared by the sequences of INPUT\n"
      "(FASTA, plain or gzip-compressed): the oligos of length 6 to 12 that occur, with a\n"
      "few mismatches, in more sequences and more often than the background of SPECIES\n"
      "predicts. The reports INPUT.mok (text) and INPUT.html, and the motif list\n"
      "INPUT.mix, are written beside INPUT, with the advised motifs as files other tools\n"
      "read: INPUT.meme (MEME), INPUT.transfac, INPUT.sites.bed, INPUT.sites.gff and the\n"
      "table INPUT.motifs.tsv (and .json), ranked by E-value.\n"
      "\n"
      "  --control FILE   control sequences (FASTA) for the motifs' E-values; by default\n"
      "                   20 dinucleotide-preserving shuffles of each input sequence\n"
      "  --matrices FILE  known profiles (TRANSFAC or MEME) to name the motifs with; by\n"
      "                   default the shipped JASPAR 2024 group of the species\n"
      "  --taxon GROUP    the JASPAR groups to name them from, comma-separated: fungi,\n"
      "                   insects, nematodes, plants, urochordates, vertebrates\n"
      "                   (default: SC fungi, DM insects, CE nematodes, others all)\n"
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
      "Backgrounds (SPECIES names the files <SPECIES>.8.freq and <SPECIES>.6.freq),\n"
      "searched in ./FreqFiles of the working directory, the folders MOKARU_FREQFILES\n"
      "names, your folder, then the installed one. At hand now:\n",
      out);
  listcodes(where, out);
  std::fprintf(out,
               "Your folder: %s\n"
               "(MOKARU_BACKGROUNDS moves it.) Shipped: SC yeast, DM fly, CE worm, EC E. coli.\n"
               "\n"
               "mokaru background CODE builds a background into your folder with freqmaker:\n"
               "  --markov K --both-strands   an order-K Markov chain fitted to the sequences\n"
               "                              (K = 2 for ChIP peaks of an unshipped species)\n"
               "  --shuffle N --seed S        N dinucleotide shuffles of each sequence\n"
               "  (neither)                   the 8-mer and 6-mer counts of the sequences, for\n"
               "                              promoters or a control set of the species\n"
               "for example: mokaru background OCT4BG --markov 2 --both-strands peaks.fa.gz\n"
               "Every freqmaker option: mokaru background --help\n"
               "\n"
               "The motif finder and the adviser run on every processor at hand;\n"
               "MOKARU_THREADS=N sets the number (the results are the same for any number).\n"
               "\n"
               "Exit status: 0; 22 when the analysis advises no motif; 1 on an error.\n",
               where.userbackgrounds.c_str());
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
  const std::vector<std::string> dirs = searchpath(where, std::getenv("MOKARU_FREQFILES"));
  setenv("MOKARU_FREQFILES", joinpath(dirs).c_str(), 1);
  setenv("MOKARU_PROGRAMS", where.programs.c_str(), 1);
  if (argc >= 2 && std::strcmp(argv[1], "background") == 0)
    return background(argc, argv, where, out, err);
  // Options of the exports reach the adviser through its environment.
  int first = 1;
  while (first + 1 < argc && std::strcmp(argv[first], "--taxon") == 0) {
    setenv("MOKARU_TAXON", argv[first + 1], 1);
    first += 2;
  }
  while (first + 1 < argc && (std::strcmp(argv[first], "--control") == 0 ||
                              std::strcmp(argv[first], "--matrices") == 0)) {
    const bool control = std::strcmp(argv[first], "--control") == 0;
    if (!mokaru::isfile(argv[first + 1])) {
      std::fprintf(err, "mokaru: the %s file %s cannot be read\n", control ? "control" : "matrix",
                   argv[first + 1]);
      return 1;
    }
    setenv(control ? "MOKARU_CONTROL" : "MOKARU_MATRICES", argv[first + 1], 1);
    first += 2;
  }
  if (argc - first < 3) {
    usage(where, err);
    return 1;
  }
  if (!plaincode(argv[first + 1], err)) return 1;
  // The launcher is started under its own name, so that the reports are the
  // same as those of a run in the programs' folder.
  std::vector<std::string> args{"./mokarulauncher.out"};
  for (int i = first; i < argc; ++i) args.push_back(argv[i]);
  std::fflush(out);
  const int status = spawnandwait(where.programs + "/mokarulauncher.out", args, err);
  if (status != 0 && !hasbackground(dirs, argv[first + 1])) backgroundhint(where, argv[first + 1], err);
  const std::string page = std::string(argv[first]) + ".summary.html";
  if ((status == 0 || status == 22) && mokaru::isfile(page))
    std::fprintf(out, "\nResults page: %s\n", page.c_str());
  return status;
}

}  // namespace frontend
