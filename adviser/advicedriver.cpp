#include "advicedriver.h"

#include <cstring>
#include <string>

#include "advicereport.h"
#include "grouping.h"
#include "motiflist.h"
#include "seqreader.h"

namespace adviser {

int runadviser(int argc, const char* const* argv, std::FILE* err) {
  if (argc < 2) {
    std::fputs("\nUsage: adviser.out inputfile [S]\n", err);
    return 1;
  }
  const std::string input = argv[1];
  seqstore store;
  store.reversed = (argc >= 3 && std::strcmp(argv[2], "S") == 0) ? 1 : 0;

  if (measureseqs(input, store, err) != proceed) return 1;
  const std::string mixname = input + ".mix";
  const std::string mokname = input + ".mok";
  const std::string htmlname = input + ".html";
  std::fprintf(err, "\nRunning adviser on file %s\nWriting output on files %s and %s\n",
               mixname.c_str(), mokname.c_str(), htmlname.c_str());
  if (loadseqs(input, store, err) != proceed) return 1;

  motiflists lists;
  if (readmotiflist(mixname, lists, err) != proceed) return 1;

  std::FILE* OF = std::fopen(mokname.c_str(), "a");
  std::FILE* HF = OF ? std::fopen(htmlname.c_str(), "a") : nullptr;
  if (HF == nullptr) {
    std::fprintf(err, "\nCannot open report file %s for appending\n",
                 OF ? htmlname.c_str() : mokname.c_str());
    if (OF) std::fclose(OF);
    return 1;
  }
  if (lists.linesseen == 0) {
    writenomotif(OF, HF);
    std::fclose(OF);
    std::fclose(HF);
    return 22;
  }
  writesequencelist(OF, HF, store);
  groupmotifs(lists, store.reversed);
  measuremotifs(lists, store);
  walktiers(lists, store, OF, HF);
  writepageend(OF, HF);
  std::fputs("\nJob completed\n", err);
  return 0;
}

}  // namespace adviser
