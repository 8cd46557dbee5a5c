// Reading itemset files (results/read/itemset_file.h): one pass over the bytes in
// chunks, each complete line parsed as it comes (results/read/itemset_lines.h)
// and filed packed.
#include <algorithm>
#include <istream>
#include <new>
#include <stdexcept>
#include <vector>

#include "results/read/file_feed.h"
#include "results/read/itemset_file.h"
#include "results/read/itemset_lines.h"

namespace apriori::results {

namespace {

// Runs `feedAll` (which feeds the reader its bytes) and turns memory running
// out or a full table into a message naming the file.
template <class FeedAll>
ItemsetFileRead readWith(const std::string& name, mining::ReportedItemsets& out,
                         const ReadForm& form, FeedAll&& feedAll) {
  // The reader keeps hold of `name` and `out`, so both must live until this call returns.
  ItemsetLines reader(name, out, form);
  try {
    std::string error;
    // A message set by the feeder itself (a file that cannot be read) goes before the reader's,
    // which covers refused lines.
    if (!feedAll(reader, error)) return {false, error.empty() ? reader.error() : error};
    // Only after all bytes are fed: a last line without a line end is still held by the reader and
    // is parsed here.
    if (!reader.finish()) return {false, reader.error()};
  } catch (const std::bad_alloc&) {
    return {false, name + ": not enough memory to hold its itemsets (" +
                       mining::showCount(out.reported(), "itemset") + " read)"};
  } catch (const std::length_error&) {
    return {false, name + ": more itemsets of one size than can be checked (" +
                       mining::showCount(out.reported(), "itemset") + " read)"};
  }
  return {};
}

}  // namespace

ItemsetFileRead parseItemsets(std::string_view text, const std::string& name,
                              mining::ReportedItemsets& out, const ReadForm& form) {
  // The whole text goes in as one chunk. The feeder sets no error of its own, so a refusal carries
  // the reader's message.
  return readWith(name, out, form,
                  [&](ItemsetLines& reader, std::string&) { return reader.feed(text); });
}

ItemsetFileRead readItemsets(std::istream& in, const std::string& name,
                             mining::ReportedItemsets& out, std::size_t chunk,
                             const ReadForm& form) {
  return readWith(name, out, form, [&](ItemsetLines& reader, std::string& error) {
    // At least one byte, since reads of zero bytes would never reach the end of the stream and the
    // loop would not stop.
    std::vector<char> buffer(std::max<std::size_t>(chunk, 1));
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // The last read usually comes up short and fails the stream, yet its bytes count: 10 bytes
      // in chunks of 4 arrive as 4, 4 and 2.
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0 && !reader.feed(std::string_view(buffer.data(), got))) return false;
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a broken read from a
    // finished one.
    if (in.bad()) {
      error = name + ": cannot read the file";
      return false;
    }
    return true;
  });
}

ItemsetFileRead readItemsetFile(const std::string& path, mining::ReportedItemsets& out,
                                const ReadForm& form) {
  // The name may be a temporary; it lasts until readWith returns, which is as long as the reader
  // needs it.
  return readWith(feedName(path), out, form, [&](ItemsetLines& reader, std::string& error) {
    error = feedFile(path, "an itemset file", [&](std::string_view chunk) {
      if (form.bytesRead != nullptr)
        form.bytesRead->fetch_add(chunk.size(), std::memory_order_relaxed);
      return reader.feed(chunk);
    });
    // Both are asked, so input the reader refused counts as a failure even when feedFile gives no
    // message.
    return error.empty() && reader.error().empty();
  });
}

}  // namespace apriori::results
