/*
 * Turns a path, an open file, a stream or bytes in memory into LoadedTransactions. Sized
 * uncompressed files and memory are first offered to loadInBlocks; when that returns nothing, and
 * for other inputs, readBlocks runs the reader of the chosen format over one LineBlocks.
 * loadTransactions only vets and opens its input, then leaves the reading to readInput. Failures
 * come back as a result whose error is set, and running out of memory is turned into such a result
 * too.
 */
#include "data/formats/transaction_formats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "data/file_kind.h"
#include "data/formats/messages.h"
#include "data/formats/numbers_format.h"
#include "data/formats/numbers_presence.h"
#include "data/formats/parallel_load.h"
#include "data/formats/readers.h"
#include "data/formats/reading.h"
#include "data/transaction_reader.h"

namespace apriori::data::formats {
namespace {

LoadedTransactions failure(std::string error) {
  LoadedTransactions loaded;
  loaded.error = std::move(error);
  return loaded;
}

LoadedTransactions readBlocks(LineBlocks& blocks, const std::string& name,
                              const FormatOptions& options, std::uint64_t bytesHint) {
  // Needed here for readTransactions, which comes straight to this function; readInput and
  // parseTransactions have checked before they try loadInBlocks.
  if (std::string refused = checkOptions(options); !refused.empty()) return failure(refused);
  try {
    LoadedTransactions loaded;
    switch (options.format) {
      case Format::numbers: {
        detail::NumberPresence presence;
        NumberRows rows =
            detail::readNumberRows(blocks, name, options.separator, bytesHint, presence);
        if (!rows.error.empty()) return failure(std::move(rows.error));
        // Works on rows.list, so it has to run before the list is moved out on the next line.
        loaded.labels = detail::compactNumbers(rows.list, presence);
        loaded.list = std::move(rows.list);
        break;
      }
      case Format::names:
        loaded = detail::readNames(blocks, name, options, bytesHint);
        break;
      case Format::onehot:
        loaded = detail::readOnehot(blocks, name, options);
        break;
      case Format::tidItem:
        loaded = detail::readTidItem(blocks, name, options);
        break;
    }
    // Passes on the message alone, so that rows read before the failure do not reach the caller.
    if (!loaded.ok()) return failure(std::move(loaded.error));
    return loaded;
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
}

// Empty when standard input can be read: a device other than a terminal
// never ends, and a folder cannot be read.
std::string refuseStandardInput() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return "standard input: cannot read: it is closed";
  // A terminal is a character device too, but a user can end its input, so isatty lets it through.
  if ((S_ISCHR(info.st_mode) && isatty(STDIN_FILENO) == 0) || S_ISBLK(info.st_mode)) {
    return "standard input: cannot read transactions from a device; give a file or a pipe";
  }
  if (S_ISDIR(info.st_mode)) return "standard input: cannot read transactions from a folder";
  return {};
}

// A read that failed before any line: the file's first bytes, or its blocks' starts.
LoadedTransactions readFailed(const std::string& name, const std::exception& cause) {
  return failure(detail::readFailure(name, 0, transaction_reader::readFailureCause(cause)));
}

}  // namespace

LoadedTransactions readInput(input::InputFile& file, const std::string& name,
                             const FormatOptions& options, const LoadThreads& threads) {
  if (std::string refused = checkOptions(options); !refused.empty()) return failure(refused);
  try {
    const input::Compression compression = file.compression();
    std::optional<detail::ParallelLoad> parallel;
    if (file.sized() && compression == input::Compression::none) {
      const detail::FileInput blocks(file);
      // An empty result means the input was not loaded in blocks, and the single walk below reads
      // it instead.
      parallel = detail::loadInBlocks(blocks, name, options, threads);
    }
    LoadedTransactions loaded;
    if (parallel) {
      loaded = std::move(parallel->loaded);
    } else {
      LineBlocks blocks(file.bytes());
      const bool plain = compression == input::Compression::none;
      // The hint counts bytes of text, so a compressed input gets 0, which stands for unknown.
      loaded = readBlocks(blocks, name, options, plain ? file.sizeHint() : 0);
    }
    // A file that changed explains whatever else went wrong with it.
    if (const std::string change = file.change(); !change.empty()) {
      // Tested before loaded.error is looked at: a parse error in a file that changed meanwhile
      // gives way to the message about the change.
      return failure(showName(name) + ": " + change);
    }
    // This too replaces an error in loaded, but only once the file is known not to have changed.
    if (parallel && parallel->endedAt) {
      return failure(showName(name) + ": " + file.endedAt(*parallel->endedAt));
    }
    // May still carry the reader's own error, so callers have to test ok().
    return loaded;
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  } catch (const std::exception& cause) {
    return readFailed(name, cause);
  }
}

LoadedTransactions loadTransactions(const std::string& path, const FormatOptions& options,
                                    const LoadThreads& threads) {
  std::string error;
  if (path == "-") {
    // Refused before the descriptor is borrowed, since reading from an endless device would not
    // return.
    if (std::string refused = refuseStandardInput(); !refused.empty()) return failure(refused);
    const std::unique_ptr<input::InputFile> in = input::InputFile::borrow(STDIN_FILENO, error);
    if (in == nullptr) return failure("standard input: cannot read: " + error);
    return readInput(*in, "standard input", options, threads);
  }
  // A FIFO is read once, which is all this needs; a device never ends.
  const FileKind kind = fileKind(path);
  // A missing path passes on purpose: open below then fails and supplies the cause for the
  // message.
  if (kind != FileKind::kRegular && kind != FileKind::kMissing && kind != FileKind::kFifo) {
    return failure(showName(describeNonRegular(path)));
  }
  std::unique_ptr<input::InputFile> file;
  try {
    file = input::InputFile::open(path, error);
  } catch (const std::bad_alloc&) {
    // readInput has handlers of its own, so only the opening needs one here.
    return failure(detail::outOfMemory(path));
  }
  if (file == nullptr) return failure(showName(path) + ": cannot open the file: " + error);
  return readInput(*file, path, options, threads);
}

LoadedTransactions readTransactions(std::istream& in, const std::string& name,
                                    const FormatOptions& options) {
  try {
    StreamSource source(in);
    LineBlocks blocks(source);
    return readBlocks(blocks, name, options, 0);
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
}

LoadedTransactions readTransactions(LineBlocks& blocks, const std::string& name,
                                    const FormatOptions& options) {
  return readBlocks(blocks, name, options, 0);
}

LoadedTransactions parseTransactions(std::string_view bytes, const std::string& name,
                                     const FormatOptions& options, const LoadThreads& threads) {
  if (std::string refused = checkOptions(options); !refused.empty()) return failure(refused);
  try {
    const detail::MemoryInput input(bytes);
    // The result is moved out as it is, with any error it holds; only an empty optional falls
    // through to the single walk below.
    if (std::optional<detail::ParallelLoad> parallel =
            detail::loadInBlocks(input, name, options, threads)) {
      return std::move(parallel->loaded);
    }
  } catch (const std::bad_alloc&) {
    return failure(detail::outOfMemory(name));
  }
  LineBlocks blocks(bytes);
  // The text is already in memory, so its exact size serves as the hint, where the stream and
  // block overloads pass 0.
  return readBlocks(blocks, name, options, bytes.size());
}

}  // namespace apriori::data::formats
