/*
 * Fills the byte table that the walks in the header look up, and reads quoted fields for the
 * separator walk.
 */
#include "data/formats/tokenizer.h"

namespace apriori::data::formats {

Tokenizer::Tokenizer(Splitting splitting) : splitting_(splitting) {
  if (splitting_.separator == 0) {
    splitting_.quotes = false;
    kinds_[static_cast<unsigned char>(' ')] = kSeparator;
    kinds_[static_cast<unsigned char>('\t')] = kSeparator;
  } else {
    kinds_[static_cast<unsigned char>(splitting_.separator)] = kSeparator;
  }
  // Set after the separator, so a line end byte stays a line end whatever the separator is.
  kinds_[static_cast<unsigned char>('\n')] = kLineEnd;
  kinds_[static_cast<unsigned char>('\r')] = kLineEnd;
}

const char* Tokenizer::quotedField(const char* quote, const char* end, Field& field) {
  const char* p = quote + 1;
  const char* piece = p;  // the text not yet copied into unquoted_
  bool copied = false;
  for (;;) {
    while (p != end && *p != '"' && kind(*p) != kLineEnd) ++p;
    if (p == end || *p != '"') {
      fault_ = {quote, "a quoted name is not closed on its line"};
      return nullptr;
    }
    if (p + 1 != end && p[1] == '"') {
      // "" inside quotes is one quote.
      if (!copied) unquoted_.clear();
      // Copies up to and including the first quote of the pair: for "a""b" this appends a", and b
      // follows after the loop.
      unquoted_.append(piece, p + 1);
      copied = true;
      p += 2;
      piece = p;
      continue;
    }
    break;
  }
  if (copied) {
    unquoted_.append(piece, p);
    field.text = unquoted_;
    // The text now lies in unquoted_, not in the block, so only its own length may be read.
    field.readable = unquoted_.size();
  } else {
    field.text = {piece, static_cast<std::size_t>(p - piece)};
    field.readable = static_cast<std::size_t>(end - piece);
  }
  field.quoted = true;
  // Steps past the closing quote; the blanks after it are skipped too, except a tab or space that
  // is itself the separator.
  ++p;
  while (p != end && isBlank(*p) && kind(*p) == kText) ++p;
  if (p != end && kind(*p) == kText) {
    fault_ = {p, "text after the closing quote of a quoted name"};
    return nullptr;
  }
  return p;
}

}  // namespace apriori::data::formats
