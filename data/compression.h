// Transaction files compressed with gzip or zstd, recognised by their first
// bytes (never by their name, which may say anything), and read through a
// decompressor as the plain file.
#pragma once

#include <memory>
#include <string_view>

#include "data/byte_source.h"

namespace apriori::data::input {

enum class Compression { none, gzip, zstd };

// The longest magic number looked for: this many first bytes tell them apart.
inline constexpr std::size_t kMagicBytes = 4;

// What the first bytes of a file say (fewer than kMagicBytes: what they can).
Compression compressionOf(std::string_view firstBytes);

// A source of the decompressed bytes of `raw`, which must outlive it; null for
// Compression::none.
std::unique_ptr<ByteSource> decompressing(Compression compression, ByteSource& raw);

}  // namespace apriori::data::input
