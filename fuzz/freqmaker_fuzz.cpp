// freqmaker's reader: the same bytes read plain and gzip-compressed give the
// same tally, and the tally is consistent.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "freqcounting.h"
#include "fuzzinput.h"

namespace {

std::vector<std::uint8_t> compress(const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<std::uint8_t> out(deflateBound(&z, size) + 64);
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bytes that begin with the gzip magic are read as gzip: skip them here,
  // the damaged-stream paths are reached through the compressed copy's tail.
  if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) return 0;
  freqmaker::options o;
  o.bothstrands = size % 2 == 1;
  o.unique = size % 3 == 1;
  fuzzing::memoryfile plain(data, size);
  freqmaker::tally a;
  const int sa = freqmaker::countfile(plain.path(), o, a, fuzzing::messages());
  const std::vector<std::uint8_t> packed = compress(data, size);
  fuzzing::memoryfile gz(packed.data(), packed.size());
  freqmaker::tally b;
  const int sb = freqmaker::countfile(gz.path(), o, b, fuzzing::messages());
  fuzzing::require(sa == sb, "plain and gzip agree on success");
  if (sa != 0) return 0;
  fuzzing::require(a.eight.counts == b.eight.counts && a.six.counts == b.six.counts,
                   "plain and gzip give the same counts");
  fuzzing::require(a.records == b.records && a.duplicates == b.duplicates, "same records");
  std::uint64_t total = 0;
  for (std::uint64_t c : a.eight.counts) total += c;
  fuzzing::require(total == a.eight.windows, "the 8-mer counts add up to the windows");
  // A cut copy of the compressed stream is refused, never read as complete.
  if (packed.size() > 20) {
    fuzzing::memoryfile cut(packed.data(), packed.size() - 9);
    freqmaker::tally c;
    fuzzing::require(freqmaker::countfile(cut.path(), o, c, fuzzing::messages()) == 1,
                     "a cut gzip stream is refused");
  }
  return 0;
}
