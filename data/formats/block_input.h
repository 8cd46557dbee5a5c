// What the readers on several threads cut into blocks: a file read by
// offset, or bytes in memory. A block starts at a line start and ends at the
// next block's start, so that each is parsed on its own and no line, not even
// a CR LF, is cut in two; only the first block may start with a byte order
// mark.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/input_file.h"

namespace apriori::data::formats::detail {

class BlockInput {
 public:
  virtual ~BlockInput() = default;
  virtual std::uint64_t size() const = 0;
  // Up to to.size() bytes from `offset`, fewer only at the end of the input.
  // Throws std::system_error when the read fails.
  virtual std::size_t readAt(std::uint64_t offset, std::span<char> to) const = 0;
  // The bytes themselves when they are in memory, else null.
  virtual const char* memory() const { return nullptr; }
};

class MemoryInput : public BlockInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<char> to) const override;
  const char* memory() const override { return bytes_.data(); }

 private:
  std::string_view bytes_;
};

// A sized, plain file (input::InputFile::sized()).
class FileInput : public BlockInput {
 public:
  explicit FileInput(const input::InputFile& file) : file_(&file) {}
  std::uint64_t size() const override { return file_->size(); }
  std::size_t readAt(std::uint64_t offset, std::span<char> to) const override {
    return file_->readAt(offset, to);
  }

 private:
  const input::InputFile* file_;
};

// Where the blocks of [from, size()) start (`from` a line start): `from`,
// then for each `blockBytes` further the first line start at or after it,
// and size() last; no block is empty. A line start is the input's start or
// the byte after LF, after CR LF, or after a CR that no LF follows. Throws
// what readAt throws.
std::vector<std::uint64_t> cutAtLines(const BlockInput& input, std::uint64_t blockBytes,
                                      std::uint64_t from = 0);

// The lines of the block [begin, end): in place from memory, else read in
// chunks by offset.
class BlockLines {
 public:
  BlockLines(const BlockInput& input, std::uint64_t begin, std::uint64_t end);
  ~BlockLines();
  BlockLines(const BlockLines&) = delete;
  BlockLines& operator=(const BlockLines&) = delete;

  LineBlocks& blocks() { return *blocks_; }
  // Where the input ended, when it ended inside the block (the file shrank).
  std::optional<std::uint64_t> endedAt() const;

 private:
  class Range;
  std::unique_ptr<Range> range_;
  std::unique_ptr<LineBlocks> blocks_;
};

}  // namespace apriori::data::formats::detail
