/*
 * Reads stretches of chromosomes through an htslib index, so the genome itself is never loaded
 * whole. A successful open comes before any fetch, which uses the index handle without testing it;
 * length answers -1 while nothing is open. The object owns the handle and releases it in its
 * destructor.
 */
#include "genome.h"

#include <htslib/faidx.h>
#include <htslib/hts_log.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace peaks {

namespace fs = std::filesystem;

genome::~genome() {
  if (fai_ != nullptr) fai_destroy(fai_);
}

bool genome::open(const std::string& path, const std::string& indexes, std::FILE* err) {
  hts_set_log_level(HTS_LOG_OFF);  // the messages below say what failed
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(err, "mokaru: the genome %s cannot be read\n", path.c_str());
    return false;
  }
  // The index beside the genome when it is there or can be made there;
  // else in `indexes`, named after the genome's whole path.
  std::string fai = path + ".fai", gzi = path + ".gzi";
  const std::string folder = fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
  // An index already there is used even in a read-only folder. Turning slashes into underscores
  // keeps genomes of one file name apart: /data/a/g.fa gets _data_a_g.fa.fai.
  if (!fs::exists(fai, ec) && access(folder.c_str(), W_OK) != 0) {
    std::string flat = fs::absolute(path, ec).string();
    for (char& c : flat)
      if (c == '/') c = '_';
    fs::create_directories(indexes, ec);
    fai = indexes + "/" + flat + ".fai";
    gzi = indexes + "/" + flat + ".gzi";
  }
  // The size is tested first, since on a shorter path size() - 3 would wrap around and compare
  // would throw.
  const bool gzipped = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  fai_ = fai_load3(path.c_str(), fai.c_str(), gzipped ? gzi.c_str() : nullptr, FAI_CREATE);
  if (fai_ == nullptr) {
    std::fprintf(err,
                 "mokaru: the genome %s cannot be indexed: it must be FASTA, plain or compressed with bgzip "
                 "(not gzip: zcat %s | bgzip > genome.fa.gz), with lines of one length in each sequence, and "
                 "its index %s must be writable\n",
                 path.c_str(), path.c_str(), fai.c_str());
    return false;
  }
  // Both lists are filled in one loop, so an index into one is valid for the other; the control's
  // random draws rely on this.
  for (int i = 0; i < faidx_nseq(fai_); ++i) {
    names_.push_back(faidx_iseq(fai_, i));
    lengths_.push_back(faidx_seq_len(fai_, names_.back().c_str()));
  }
  return true;
}

long long genome::length(const std::string& chrom) const {
  if (fai_ == nullptr || !faidx_has_seq(fai_, chrom.c_str())) return -1;
  return faidx_seq_len(fai_, chrom.c_str());
}

bool genome::fetch(const std::string& chrom, long long start, long long end, std::string& out) const {
  hts_pos_t got = 0;
  // faidx takes an inclusive end, hence end - 1: [10, 15) asks for 10 to 14 and must yield 5
  // letters. A request past the chromosome's end comes back cut, which the length test turns into
  // a failure. The buffer is the caller's to free, on both paths.
  char* s = faidx_fetch_seq64(fai_, chrom.c_str(), start, end - 1, &got);
  if (s == nullptr || got != end - start) {
    std::free(s);
    return false;
  }
  out.assign(s, static_cast<std::size_t>(got));
  std::free(s);
  return true;
}

}  // namespace peaks
