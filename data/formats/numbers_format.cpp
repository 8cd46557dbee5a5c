#include "data/formats/numbers_format.h"

#include <algorithm>
#include <istream>
#include <new>

#include "data/formats/eight_digits.h"
#include "data/formats/numbers_presence.h"
#include "data/formats/reading.h"

namespace apriori::data::formats {
namespace {

// What to suggest for a token that is not a number.
std::string hintFor(std::string_view token, char separator) {
  if (separator == 0) {
    if (const std::string hint = separatorHint(token); !hint.empty()) return hint;
  }
  return "; for item names use --format names";
}

// Reads numbers into `list`; with kTrack, also marks each number in a table
// while the numbers stay small enough, which spares the renumbering a pass
// over every item to find which numbers occur.
template <bool kTrack>
class NumbersVisitor {
 public:
  NumbersVisitor(TransactionList& list, Tokenizer& tokenizer, const std::string& name,
                 char separator, detail::NumberPresence* presence)
      : list_(&list),
        tokenizer_(&tokenizer),
        name_(&name),
        separator_(separator),
        presence_(presence) {}

  // Inlined into the tokenizer's loop, so that its state stays in registers.
  [[gnu::always_inline]] bool field(const Field& field) {
    const std::string_view text = field.text;
    if (text.empty()) return true;  // between two separators
    std::uint64_t number = 0;
    unsigned stray = 0;
    if (text.size() <= 8 && field.readable >= 8) [[likely]] {
      stray = detail::eightDigits(text.data(), text.size(), number) ? 0 : 1;
    } else {
      for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        stray |= digit > 9 ? 1u : 0u;
        // Saturates just above the largest number, so it never overflows.
        number = std::min<std::uint64_t>(number * 10 + digit, kLargestNumber + 1);
      }
    }
    if (stray != 0 || number > static_cast<std::uint64_t>(kLargestNumber)) [[unlikely]] {
      return refuse(field, stray == 0);
    }
    list_->items.push_back(static_cast<int>(number));
    // Most files list each transaction's items ascending already: then the
    // line needs no sort.
    ascending_ &= static_cast<std::int64_t>(number) > last_;
    last_ = static_cast<std::int64_t>(number);
    if constexpr (kTrack) {
      if (number < seenSize_) {
        seen_[number] = 1;
      } else {
        mark(number);
      }
    }
    return true;
  }

  bool lineEnd(const char*) {
    const auto begin = list_->items.begin() + static_cast<std::ptrdiff_t>(list_->offsets.back());
    if (!ascending_) {
      std::sort(begin, list_->items.end());
      list_->items.erase(std::unique(begin, list_->items.end()), list_->items.end());
    }
    ascending_ = true;
    last_ = -1;
    if (detail::closeRow(*list_)) return true;
    error = detail::tooManyLines(*name_);
    return false;
  }

  std::string error;

 private:
  bool refuse(const Field& field, bool digits) {
    const std::string at = located(*name_, tokenizer_->position(field.at));
    if (digits) {
      std::string_view shown = field.text;
      const bool cut = shown.size() > kShownBytes;
      error = at + "item " + std::string(shown.substr(0, kShownBytes)) + (cut ? "..." : "") +
              " is too large (the largest item number is " + std::to_string(kLargestNumber) + ')';
    } else {
      error =
          at + showToken(field.text) + " is not an item number" + hintFor(field.text, separator_);
    }
    return false;
  }

  // A number beyond the table: grow it, or give up on it for good when the
  // numbers are too large for a table.
  void mark(std::uint64_t number) {
    std::vector<unsigned char>& seen = presence_->seen;
    if (!presence_->complete) return;
    if (number >= detail::NumberPresence::kLargestTable) {
      presence_->complete = false;
      return;
    }
    seen.resize(std::min<std::uint64_t>(std::max<std::uint64_t>(number + 1, 2 * seen.size()),
                                        detail::NumberPresence::kLargestTable));
    seen[number] = 1;
    seen_ = seen.data();
    seenSize_ = seen.size();
  }

  TransactionList* list_;
  Tokenizer* tokenizer_;
  const std::string* name_;
  char separator_;
  detail::NumberPresence* presence_;
  bool ascending_ = true;          // the line's items so far are ascending, without repeats
  std::int64_t last_ = -1;         // the line's last item so far
  unsigned char* seen_ = nullptr;  // presence_->seen, held here for the loop
  std::uint64_t seenSize_ = 0;
};

template <bool kTrack>
NumberRows readNumbers(LineBlocks& blocks, const std::string& name, char separator,
                       std::uint64_t bytesHint, detail::NumberPresence* presence,
                       detail::LineCount count = {}) {
  NumberRows rows;
  try {
    detail::reserveFor(rows.list, bytesHint);
    Tokenizer tokenizer(Splitting{separator, false});
    tokenizer.startAtLine(count.first);
    NumbersVisitor<kTrack> visitor(rows.list, tokenizer, name, separator, presence);
    rows.error = detail::walkAll(blocks, tokenizer, visitor, name);
    if (count.lines != nullptr) *count.lines = tokenizer.lines() - count.first;
  } catch (const std::bad_alloc&) {
    rows.error = detail::outOfMemory(name);
  }
  if (!rows.error.empty()) rows.list = TransactionList{};
  return rows;
}

}  // namespace

NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator,
                          std::uint64_t bytesHint) {
  return readNumbers<false>(blocks, name, separator, bytesHint, nullptr);
}

namespace detail {

NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator,
                          std::uint64_t bytesHint, NumberPresence& presence, LineCount count) {
  return readNumbers<true>(blocks, name, separator, bytesHint, &presence, count);
}

}  // namespace detail

NumberRows readNumberRows(std::istream& in, const std::string& name, bool fileStart,
                          char separator) {
  try {
    StreamSource source(in);
    LineBlocks blocks(source, std::size_t{1} << 20, fileStart);
    return readNumberRows(blocks, name, separator);
  } catch (const std::bad_alloc&) {
    return {{}, detail::outOfMemory(name)};
  }
}

NumberRows parseNumberRows(std::string_view bytes, const std::string& name, bool fileStart,
                           char separator) {
  LineBlocks blocks(bytes, fileStart);
  return readNumberRows(blocks, name, separator, bytes.size());
}

}  // namespace apriori::data::formats
