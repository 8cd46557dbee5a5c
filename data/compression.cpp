/*
 * Picks a decompressor by the magic number that opens the data, or none at all.
 */
#include "data/compression.h"

#include "data/gzip_source.h"
#include "data/zstd_source.h"

namespace apriori::data::input {

Compression compressionOf(std::string_view firstBytes) {
  // A prefix shorter than the magic number cannot match, so 1f alone counts as uncompressed.
  if (firstBytes.starts_with("\x1f\x8b")) return Compression::gzip;
  if (firstBytes.starts_with("\x28\xb5\x2f\xfd")) return Compression::zstd;
  return Compression::none;
}

std::unique_ptr<ByteSource> decompressing(Compression compression, ByteSource& raw) {
  switch (compression) {
    case Compression::gzip:
      return std::make_unique<GzipSource>(raw);
    case Compression::zstd:
      return std::make_unique<ZstdSource>(raw);
    case Compression::none:
      break;
  }
  return nullptr;
}

}  // namespace apriori::data::input
