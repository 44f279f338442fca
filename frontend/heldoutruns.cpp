/*
 * Prepares two things that stand around an analysis: a control FASTA made from a species'
 * promoters, and the training runs of the held-out test. For the test, each tested part of the
 * input gets a FASTA file of the other records, and the launcher runs on it with its output in a
 * log. Settings reach those runs through this process's environment and output through its
 * descriptors 1 and 2, so both are changed for a while and put back. The plan is written last,
 * since it names the matrices the runs left.
 */
#include "heldoutruns.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "childprocess.h"
#include "heldoutplan.h"
#include "outputfile.h"
#include "paths.h"
#include "settings.h"
#include "status.h"
#include "textutil.h"

namespace fs = std::filesystem;

namespace frontend {

namespace {

// The header line and the letters of a kept record.
std::string headerline(const inputrecord& r) { return r.text.substr(0, r.text.find('\n')); }

// Needs a record read with its text kept. A record without a line end is a header alone and gives
// no letters.
std::string lettersof(const inputrecord& r) {
  std::string letters;
  const std::size_t body = r.text.find('\n');
  if (body == std::string::npos) return letters;
  for (std::size_t k = body + 1; k < r.text.size(); ++k) {
    const char c = r.text[k];
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') letters += c;
  }
  return letters;
}

// The first two words of a header line, upper case.
std::vector<std::string> genewords(const std::string& header) {
  // For ">yal001c TFC3 other" this gives YAL001C and TFC3. A header with fewer words gives fewer,
  // and an empty one gives none.
  std::vector<std::string> words;
  std::size_t at = header.find('>');
  at = at == std::string::npos ? 0 : at + 1;
  while (words.size() < 2 && at < header.size()) {
    while (at < header.size() && std::isspace(static_cast<unsigned char>(header[at]))) ++at;
    const std::size_t end = header.find_first_of(" \t\r", at);
    const std::string word = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!word.empty()) words.push_back(mokaru::uppercase(word));
    at = end == std::string::npos ? header.size() : end;
  }
  return words;
}

// True for chr1:100-200: digits on both sides of one dash after the last colon, and something
// before that colon. A strand suffix or a second dash makes it false, because the loop accepts
// only digits beside the first dash.
bool regionname(const std::string& name) {
  const std::size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::size_t dash = name.find('-', colon);
  if (dash == std::string::npos || dash == colon + 1 || dash + 1 >= name.size()) return false;
  for (std::size_t k = colon + 1; k < name.size(); ++k)
    if (k != dash && !std::isdigit(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

std::string fastaof(const std::vector<const inputrecord*>& records) {
  std::string text;
  for (const inputrecord* r : records) {
    text += r->text;
    // A last record may lack its line end; without this the next header would run on into its
    // sequence.
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  return text;
}

// A setting as it is now, to be put back.
struct savedsetting {
  std::string name;
  // Keeps an unset variable apart from one set to nothing, so that restore can bring back either
  // state.
  bool set = false;
  std::string value;
};

savedsetting save(const char* name) {
  const char* v = std::getenv(name);
  return {name, v != nullptr, v != nullptr ? v : ""};
}

void restore(const savedsetting& s) {
  if (s.set) setenv(s.name.c_str(), s.value.c_str(), 1);
  else unsetenv(s.name.c_str());
}

// Runs the launcher with its output to `log`: its exit status, or -1 when it
// could not be started or was ended by a signal.
int quietly(const std::string& launcher, const std::vector<std::string>& args, const std::string& log) {
  // Text still buffered would otherwise be written after the switch and land in the log instead of
  // on the terminal.
  std::fflush(stdout);
  std::fflush(stderr);
  const int to = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (to < 0) return -1;
  // Copies of the present outputs, kept so that they can be put back once the child has ended.
  const int out = dup(1), err = dup(2);
  dup2(to, 1);
  dup2(to, 2);
  const mokaru::childresult r = mokaru::runchild(launcher, args);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  close(to);
  if (r.starterror != 0 || r.signal != 0) return -1;
  return r.status;
}

}  // namespace

bool regionheaders(const inputsummary& input) {
  const auto regions = static_cast<std::size_t>(std::count_if(
      input.records.begin(), input.records.end(), [](const inputrecord& r) { return regionname(r.name); }));
  // Whole numbers avoid rounding: 9 regions in 10 records pass (90 >= 90), 8 in 9 do not (80 <
  // 81). No records would pass as 0 >= 0, hence the first test.
  return !input.records.empty() && 10 * regions >= 9 * input.records.size();
}

std::string promoterfile(const std::string& folder, const std::string& code) {
  if (folder.empty()) return "";
  const std::string path = folder + "/" + code + ".promoters.fa.gz";
  return mokaru::isfile(path) ? path : "";
}

bool writepromotercontrol(const std::string& promoters, const std::string& code, const inputsummary& input,
                          const std::string& path, std::string& about, std::FILE* err) {
  inputsummary all;
  if (!readinput(promoters, all, true)) {
    std::fprintf(err, "mokaru: the promoters %s cannot be read\n", promoters.c_str());
    return false;
  }
  // Both words go into one set, so a gene is recognised whichever of the two places its name holds
  // in either file, and in any letter case.
  std::set<std::string> genes;
  for (const inputrecord& r : input.records)
    for (const std::string& w : genewords(headerline(r))) genes.insert(w);
  std::vector<const inputrecord*> kept;
  std::size_t left = 0;
  for (const inputrecord& r : all.records) {
    bool own = false;
    for (const std::string& w : genewords(headerline(r))) own = own || genes.count(w) > 0;
    if (own) ++left;
    else if (r.letters > 0) kept.push_back(&r);
  }
  std::vector<long long> lengths;
  for (const inputrecord& r : input.records)
    if (r.letters > 0) lengths.push_back(r.letters);
  // Without a promoter left or a length to cut to, there is no control to build; this also keeps
  // the divisions by take and lengths.size() below from dividing by zero.
  if (kept.empty() || lengths.empty()) return false;
  const std::size_t take = std::min<std::size_t>(kept.size(), mostpromoters);
  std::string text;
  for (std::size_t k = 0; k < take; ++k) {
    // Spreads the choice over the whole file: with 5000 kept and 2000 taken, k = 0, 1, 2, 3 picks
    // 0, 2, 5, 7. As take is at most kept.size(), no promoter is picked twice.
    const inputrecord& r = *kept[k * kept.size() / take];
    std::string letters = lettersof(r);
    // Input lengths are used in turn: with 200 and 500, the even picks are cut to 200 and the odd
    // ones to 500. A promoter shorter than its length stays whole.
    const auto length = static_cast<std::size_t>(lengths[k % lengths.size()]);
    if (letters.size() > length) letters.erase(0, letters.size() - length);
    text += ">" + r.name + "\n";
    for (std::size_t at = 0; at < letters.size(); at += 60) text += letters.substr(at, 60) + "\n";
  }
  if (!mokaru::writewhole(path, text, err)) return false;
  about = std::to_string(take) + " promoters of " + code + " (" + fs::path(promoters).filename().string() + ", " +
          (left > 0 ? "the input's " + std::to_string(left) + " genes left out, " : std::string()) +
          "each cut to the length of an input sequence next to its gene)";
  return true;
}

bool trainheldout(const std::string& launcher, const std::string& input, const inputsummary& summary,
                  const std::vector<std::string>& words, const std::string& control, std::uint64_t seed,
                  heldouttraining& made, std::FILE* err) {
  const int N = static_cast<int>(summary.records.size());
  mokaru::heldoutplan plan;
  plan.design = mokaru::designfor(N);
  if (!plan.design.made) return false;
  plan.seed = seed;
  plan.sequences = N;
  // An empty entry means no matrices for that part; it stays so for untested parts and for runs
  // that find no motif.
  plan.matrices.assign(plan.design.parts, "");
  inputsummary controls;
  if (!control.empty()) {
    // Read before the folder is made, so a failure here leaves nothing to remove.
    if (!readinput(control, controls, true)) return false;
    plan.controls = static_cast<int>(controls.records.size());
  }
  std::string folder = input + ".heldout.XXXXXX";
  // mkdtemp puts the name it made in place of the X's, so folder holds the real path from here on.
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(err, "mokaru: warning: no held-out test: a folder beside %s cannot be made\n", input.c_str());
    return false;
  }
  made.folder = folder;
  const std::vector<int> part = mokaru::partsof(N, plan.design.parts, seed);
  const std::vector<int> cpart = mokaru::controlparts(plan, plan.controls, 0);
  // No return may stand between here and the restore loop, or the changed settings would stay for
  // the main analysis.
  std::vector<savedsetting> saved;
  for (const char* name : {mokaru::settingname::training, mokaru::settingname::control, mokaru::settingname::wholeinput,
                           mokaru::settingname::subset, mokaru::settingname::heldout, mokaru::settingname::controlabout})
    saved.push_back(save(name));
  setenv(mokaru::settingname::training, "1", 1);
  // Values meant for the main analysis must not carry over into the training runs.
  for (const char* name : {mokaru::settingname::wholeinput, mokaru::settingname::subset, mokaru::settingname::heldout,
                           mokaru::settingname::controlabout})
    unsetenv(name);
  int runs = 0;
  for (int p = 0; p < plan.design.parts; ++p) runs += plan.design.tested[p];
  std::fprintf(err, "mokaru: the held-out test: %s, %d training run%s...\n",
               plan.design.crossvalidation ? "cross-validation" : "half of the sequences held out", runs,
               runs == 1 ? "" : "s");
  bool ok = true;
  for (int p = 0; p < plan.design.parts && ok; ++p) {
    if (!plan.design.tested[p]) continue;
    const std::string name = folder + "/training" + std::to_string(p + 1) + ".fa";
    std::vector<const inputrecord*> training, trainingcontrol;
    // Run p gets all records except those of part p, so its matrices are found without the
    // sequences they are later tested on. The control below is split in the same way.
    for (int i = 0; i < N; ++i)
      if (part[i] != p) training.push_back(&summary.records[i]);
    ok = mokaru::writewhole(name, fastaof(training), err);
    if (ok && !control.empty()) {
      for (int j = 0; j < plan.controls; ++j)
        if (cpart[j] != p) trainingcontrol.push_back(&controls.records[j]);
      ok = mokaru::writewhole(name + ".control.fa", fastaof(trainingcontrol), err);
      setenv(mokaru::settingname::control, (name + ".control.fa").c_str(), 1);
    } else {
      unsetenv(mokaru::settingname::control);
    }
    if (!ok) break;
    std::vector<std::string> args{"./mokarulauncher.out", name};
    args.insert(args.end(), words.begin(), words.end());
    const int status = quietly(launcher, args, name + ".log");
    // Finding no motif is a valid result and the test goes on with an empty entry; any other
    // failure ends the whole test.
    if (status == mokaru::succeeded && mokaru::isfile(name + ".meme")) {
      plan.matrices[p] = name + ".meme";
    } else if (status != mokaru::succeeded && status != mokaru::nomotif) {
      std::fprintf(err, "mokaru: warning: no held-out test: the training run without part %d failed\n", p + 1);
      ok = false;
    }
    if (mokaru::stoppingsignal() != 0) ok = false;
  }
  for (const savedsetting& s : saved) restore(s);
  made.plan = folder + "/plan.tsv";
  // On failure the folder goes and made is emptied, so the caller never holds a path to removed
  // files.
  if (!ok || !mokaru::writewhole(made.plan, mokaru::plantext(plan), err)) {
    removetraining(made);
    made = heldouttraining{};
    return false;
  }
  made.about = std::to_string(runs) + " training run" + (runs == 1 ? "" : "s");
  return true;
}

void removetraining(const heldouttraining& made) {
  if (made.folder.empty()) return;
  // With an error code, a folder that cannot be removed raises no exception.
  std::error_code ec;
  fs::remove_all(made.folder, ec);
}

}  // namespace frontend
