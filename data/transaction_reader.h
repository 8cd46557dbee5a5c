// The one reader of the console benchmark's transaction file format: the
// matrix loader (data/transaction_matrix.h) walks the bytes through
// readTransactionStream. What a file says:
//   - every run of decimal digits is an item number; any other byte separates;
//   - a line feed ends a line, a carriage return not followed by a line feed
//     ends one too (old Mac files), and CR LF is a single line end
//     (data/line_ends.h);
//   - a line end at the very end of the file starts no further line.
// The walk reads the stream buffer's bytes in place and hands each item and
// each line end to a visitor, which the compiler inlines into the loop.
#pragma once

#include <climits>
#include <cstdint>
#include <exception>
#include <istream>
#include <new>
#include <streambuf>
#include <string>
#include <system_error>

#include "data/line_ends.h"

namespace apriori::data::transaction_reader {

// Digit runs longer than this are cut in messages; the point is where they stand.
inline constexpr std::size_t kShownDigits = 24;

// The largest number the reader hands to a visitor.
inline constexpr std::int64_t kLargestItem = INT_MAX;

// How a walk ended.
struct Stop {
  enum class Kind {
    kEnd,        // the whole stream was read
    kVisitor,    // the visitor refused `number` on `line`
    kTooLarge,   // a digit run above kLargestItem on `line`; `text` shows it
    kReadError,  // the stream failed on `line`; `text` says why
  };
  Kind kind = Kind::kEnd;
  // 0-based line of the stop; for kEnd the number of lines in the stream.
  std::int64_t line = 0;
  std::int64_t number = 0;
  std::string text;
};

// Why a stream buffer failed, in the words of the system when it gave any.
inline std::string readFailureCause(const std::exception& error) {
  // std::ios_base::failure is a std::system_error too.
  if (const auto* failure = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_code code = failure->code();
    // std::filebuf reports the errno of a failed read in the generic category.
    if (code &&
        (code.category() == std::generic_category() || code.category() == std::system_category())) {
      return code.message();
    }
  }
  return error.what();
}

namespace detail {

// The get area of any stream buffer, reached through the protected members.
// The walk keeps the position in a local pointer rather than calling sbumpc
// per byte (which stores the position back every time) and tells the buffer
// how far it got before asking it to refill.
struct GetArea : std::streambuf {
  static const char* next(std::streambuf& buf) { return (buf.*&GetArea::gptr)(); }
  static const char* end(std::streambuf& buf) { return (buf.*&GetArea::egptr)(); }
  static void consumeTo(std::streambuf& buf, const char* to) {
    (buf.*&GetArea::gbump)(static_cast<int>(to - next(buf)));
  }
};

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The rest of a digit run that has passed kLargestItem, consumed so that the
// message can show it (shortened).
inline std::string tooLargeDigits(std::streambuf& buf, std::int64_t leading) {
  std::string shown = std::to_string(leading);
  int c;
  while (isDigit(c = buf.sbumpc())) {
    if (shown.size() <= kShownDigits) shown.push_back(static_cast<char>(c));
  }
  if (shown.size() > kShownDigits) shown = shown.substr(0, kShownDigits) + "...";
  return shown;
}

}  // namespace detail

// Walks `in` to its end. The visitor provides
//   bool item(std::int64_t line, std::int64_t number)  // false stops the walk
//   void lineEnd(std::int64_t nextLine)                // line `nextLine - 1` ended
// Items arrive in file order, each with the 0-based line it stands on; a
// number is at most kLargestItem. A read error of the stream (an exception
// from its buffer, as std::filebuf throws on EIO) ends the walk as kReadError,
// never as the end of the file. std::bad_alloc from the visitor propagates.
template <class Visitor>
Stop readTransactionStream(std::istream& in, Visitor& visitor) {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return Stop{Stop::Kind::kReadError, 0, 0, "the stream has no buffer"};
  constexpr int kEof = std::char_traits<char>::eof();
  // All state in locals, so that the loop keeps it in registers; the loop body
  // branches on the bytes only at control characters and at the rare exits.
  std::int64_t row = 0;
  std::int64_t number = 0;
  bool inRun = false;
  // The byte before the current chunk, to see a CR LF split by a refill.
  char beforeChunk = 0;
  // Whether a byte followed the last line end: then the file has one more line.
  bool lineOpen = false;
  char single = 0;
  try {
    while (buf->sgetc() != kEof) {
      const char* p = detail::GetArea::next(*buf);
      const char* end = detail::GetArea::end(*buf);
      // An unbuffered stream offers no get area: its bytes come one at a time.
      const bool inPlace = p != end;
      if (!inPlace) {
        single = static_cast<char>(buf->sbumpc());
        p = &single;
        end = p + 1;
      }
      // The rare exits leave the loop first and build their report after it,
      // so that the loop itself stays small enough to live in registers.
      bool refused = false;
      bool tooLarge = false;
      for (; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const unsigned digit = byte - unsigned{'0'};
        const bool isDigit = digit < 10;
        if (inRun && !isDigit && !visitor.item(row, number)) {
          refused = true;
          break;
        }
        number = isDigit ? number * 10 + digit : 0;
        if (number > kLargestItem) {
          tooLarge = true;
          break;
        }
        inRun = isDigit;
        // One compare per byte (tabs pass too); a line feed right after a
        // carriage return ends nothing new.
        if (byte <= '\r') [[unlikely]] {
          // The buffer's position stays at the chunk's start until the chunk is done.
          const bool first = !inPlace || p == detail::GetArea::next(*buf);
          const char previous = first ? beforeChunk : p[-1];
          if (endsLine(previous, static_cast<char>(byte))) {
            ++row;
            visitor.lineEnd(row);
          }
        }
      }
      if (refused || tooLarge) [[unlikely]] {
        if (inPlace) detail::GetArea::consumeTo(*buf, p + 1);
        if (refused) return Stop{Stop::Kind::kVisitor, row, number, {}};
        return Stop{Stop::Kind::kTooLarge, row, number, detail::tooLargeDigits(*buf, number)};
      }
      beforeChunk = end[-1];
      lineOpen = !isLineEndByte(beforeChunk);
      if (inPlace) detail::GetArea::consumeTo(*buf, end);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    return Stop{Stop::Kind::kReadError, row, 0, readFailureCause(error)};
  }
  // The end of the file ends a run like any other byte.
  if (inRun && !visitor.item(row, number)) return Stop{Stop::Kind::kVisitor, row, number, {}};
  return Stop{Stop::Kind::kEnd, row + (lineOpen ? 1 : 0), 0, {}};
}

}  // namespace apriori::data::transaction_reader
