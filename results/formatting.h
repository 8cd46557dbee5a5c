// The small pieces every writer of results shares: numbers, item lists, and
// the quoting each output format needs.
//
// Item labels may hold any bytes (a name cannot hold its file's separator or
// a line end, but the separator need not be a blank). The formats keep them
// apart as follows.
//
// - An item list (the text format, the items field of csv, messages) is the
//   items' tokens separated by single blanks. A token is the label as it is,
//   unless the label is empty or holds a byte from 0x00 to 0x20 (a space or a
//   control byte), 0x7F, a double quote or a parenthesis: then it is written
//   in double quotes, with \" for a quote, \\ for a backslash, \t \n \r, and
//   \xHH (two lowercase hex digits) for any other control byte or 0x7F. Other
//   bytes, UTF-8 or not, are written as they are. So "whole milk" and
//   size(L) cannot be mistaken for two items or for a support.
// - csv (RFC 4180): a field is put in double quotes, with each quote doubled,
//   when it holds a comma, a quote, CR or LF, or starts or ends with a blank
//   or a tab (some readers trim those); otherwise it is written as it is.
// - csv cells of items are guarded against spreadsheets, which run a cell
//   that starts with = + - @ (or a tab or CR) as a formula: when the item
//   list's first token starts with one of those six bytes, or with one or
//   more ' followed by one of them, the cell gets one ' in front of that
//   token and is put in double quotes ("'=cmd|x milk"). The readers drop
//   exactly that one ': a guarded cell is a ' followed by a cell that needs
//   the guard, so "'tis" is read as it is and "''=x" as "'=x". CsvNames::raw
//   writes the cells without the guard.
// - JSON: a string with \" \\ \b \f \n \r \t, \u00XX for other control
//   bytes and 0x7F. Well-formed UTF-8 is copied; every byte that is not part
//   of a well-formed UTF-8 sequence becomes \ufffd (the replacement
//   character), so the line is always valid JSON and valid UTF-8. Such a
//   name is then no longer told apart from others by its bytes: the text and
//   csv formats keep every byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace apriori::data {
class ItemLabels;
}  // namespace apriori::data

namespace apriori::results {

// Room std::to_chars needs for any std::int64_t and for the shortest form of any double.
inline constexpr std::size_t kIntegerChars = 20;
inline constexpr std::size_t kDoubleChars = 32;

// Decimal digits of `value` at `at`; returns the end. Needs kIntegerChars of room.
char* writeInteger(char* at, std::int64_t value);
// The shortest text that reads back as exactly `value` ("0.25", "1", "1e-07");
// "inf", "-inf" or "nan" when it is not finite. Needs kDoubleChars of room.
char* writeDouble(char* at, double value);

void appendInteger(std::string& out, std::int64_t value);
void appendDouble(std::string& out, double value);
// A double as a JSON number, or null when it is not finite (JSON has no infinity).
void appendJsonNumber(std::string& out, double value);

// An item label as a token of an item list (see above).
bool tokenNeedsQuotes(std::string_view label);
void appendToken(std::string& out, std::string_view label);
// The items' tokens separated by single blanks; an item without a label
// (outside the table) is written as its number.
void appendItemList(std::string& out, std::span<const int> items, const data::ItemLabels& labels);
// The same for one side of a rule in the text form, where a label that is
// exactly "->" is written in quotes ("\"->\"") so as not to be read as the
// arrow; any other label as in an item list.
void appendRuleSide(std::string& out, std::span<const int> items, const data::ItemLabels& labels);
// "{milk \"whole milk\"}": an itemset in a message.
std::string showItemset(std::span<const int> items, const data::ItemLabels& labels);

// One csv field (see above).
bool csvNeedsQuotes(std::string_view field);
// Whether the guard (see above) goes before a cell whose item list starts
// with `firstToken`, and what a cell read back means without it: `cell`
// less its guard, or `cell` itself when it has none.
enum class CsvNames { guarded, raw };
bool csvCellNeedsGuard(std::string_view firstToken);
std::string_view csvCellUnguarded(std::string_view cell);
// The items of a rule side or an itemset as one csv cell: the item list,
// guarded unless `names` is raw, quoted as a csv field needs.
void appendCsvItemCell(std::string& out, std::span<const int> items, const data::ItemLabels& labels,
                       CsvNames names);
void appendCsvField(std::string& out, std::string_view field);
// The inside of a quoted csv field: `field` with each quote doubled.
void appendCsvQuotedInside(std::string& out, std::string_view field);

// A JSON string literal, quotes included (see above).
void appendJsonString(std::string& out, std::string_view bytes);
// What a JSON reader gives back for appendJsonString(bytes): `bytes` with
// every byte that is not part of well-formed UTF-8 turned into U+FFFD.
std::string jsonReadBack(std::string_view bytes);

}  // namespace apriori::results
