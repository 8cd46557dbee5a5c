#include "data/formats/block_input.h"

#include <algorithm>
#include <cstring>

#include "data/line_ends.h"

namespace apriori::data::formats::detail {
namespace {

// The bytes of a block read at once: enough for few calls, little enough to
// stay in the cache of the core that parses them.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

}  // namespace

std::size_t MemoryInput::readAt(std::uint64_t offset, std::span<char> to) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(to.size(), bytes_.size() - offset);
  std::memcpy(to.data(), bytes_.data() + offset, n);
  return n;
}

std::vector<std::uint64_t> cutAtLines(const BlockInput& input, std::uint64_t blockBytes,
                                      std::uint64_t from) {
  const std::uint64_t size = input.size();
  std::vector<std::uint64_t> cuts{from};
  const std::uint64_t step = std::max<std::uint64_t>(blockBytes, 1);
  for (std::uint64_t nominal = from + step; nominal < size; nominal += step) {
    // A line longer than a block moves the cut past the next nominal ones.
    if (nominal < cuts.back()) continue;
    const std::uint64_t cut = lineStartAtOrAfter(
        nominal, size,
        [&](std::uint64_t offset, std::span<char> to) { return input.readAt(offset, to); });
    if (cut > cuts.back() && cut < size) cuts.push_back(cut);
  }
  if (size > from) cuts.push_back(size);
  return cuts;
}

// The bytes [begin, end) of the input, read by offset.
class BlockLines::Range : public ByteSource {
 public:
  Range(const BlockInput& input, std::uint64_t begin, std::uint64_t end)
      : input_(&input), at_(begin), end_(end) {}

  std::size_t read(std::span<char> to) override {
    if (at_ >= end_) return 0;
    const std::size_t want = std::min<std::uint64_t>(to.size(), end_ - at_);
    const std::size_t got = input_->readAt(at_, to.first(want));
    if (got < want) {
      ended_ = at_ + got;
      end_ = at_ + got;
    }
    at_ += got;
    return got;
  }

  std::optional<std::uint64_t> ended_;

 private:
  const BlockInput* input_;
  std::uint64_t at_;
  std::uint64_t end_;
};

BlockLines::BlockLines(const BlockInput& input, std::uint64_t begin, std::uint64_t end) {
  if (const char* memory = input.memory(); memory != nullptr) {
    blocks_ = std::make_unique<LineBlocks>(
        std::string_view(memory + begin, static_cast<std::size_t>(end - begin)), begin == 0);
    return;
  }
  range_ = std::make_unique<Range>(input, begin, end);
  blocks_ = std::make_unique<LineBlocks>(
      *range_, static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, end - begin)),
      begin == 0);
}

BlockLines::~BlockLines() = default;

std::optional<std::uint64_t> BlockLines::endedAt() const {
  return range_ != nullptr ? range_->ended_ : std::nullopt;
}

}  // namespace apriori::data::formats::detail
