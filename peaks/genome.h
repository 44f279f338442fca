// A genome's sequences read by region through its FASTA index (htslib's
// faidx): plain or bgzip-compressed FASTA, the index made when missing,
// beside the genome or, where its folder cannot be written, in a folder of
// the user's.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct faidx_t;

namespace peaks {

class genome {
 public:
  genome() = default;
  ~genome();
  genome(const genome&) = delete;
  genome& operator=(const genome&) = delete;

  // Opens `path`; `indexes` is where an index is made when the genome's own
  // folder cannot take it. False after a message.
  bool open(const std::string& path, const std::string& indexes, std::FILE* err);
  // The chromosomes, in the index's order, and their lengths.
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<long long>& lengths() const { return lengths_; }
  // The length of `chrom`, -1 when the genome has none of that name.
  long long length(const std::string& chrom) const;
  // The letters [start, end) of `chrom` (0-based, within it), as stored.
  // False when they cannot be read.
  bool fetch(const std::string& chrom, long long start, long long end, std::string& out) const;

 private:
  faidx_t* fai_ = nullptr;
  std::vector<std::string> names_;
  std::vector<long long> lengths_;
};

}  // namespace peaks
