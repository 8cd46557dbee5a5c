#include "pipeline/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>

#include "data/transaction_matrix.h"

namespace {

// Empty when standard input can be read as transactions.
std::string refuseStandardInput() {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0) return "standard input: cannot read: it is closed";
  // A device such as /dev/zero never ends; a terminal ends at Ctrl-D.
  if ((S_ISCHR(info.st_mode) && !isatty(STDIN_FILENO)) || S_ISBLK(info.st_mode)) {
    return "standard input: cannot read transactions from a device; give a file or a pipe";
  }
  if (S_ISDIR(info.st_mode)) return "standard input: cannot read transactions from a folder";
  return {};
}

// Each transaction costs an offset even when it is empty, so a stated count
// far beyond the file's lines can need more memory than there is: say so in
// terms of the option, not as a failure of the file or the support.
std::string addEmptyTransactions(TransactionList& list, std::size_t wanted,
                                 const std::string& name) {
  const std::size_t lines = list.offsets.size() - 1;
  const auto tooMuch = [&] {
    char gigabytes[32];
    std::snprintf(gigabytes, sizeof gigabytes, "%.1f GB",
                  static_cast<double>(wanted) * sizeof(list.offsets[0]) / 1e9);
    return name + ": --transactions " + std::to_string(wanted - 1) + " adds " +
           std::to_string(wanted - 1 - lines) + " empty transactions to its " +
           std::to_string(lines) + " lines; they alone need " + gigabytes +
           " of memory, more than there is; state the number of lines or leave it out";
  };
  if (wanted > lines &&
      static_cast<std::uint64_t>(wanted) * sizeof(list.offsets[0]) > physicalMemory()) {
    return tooMuch();
  }
  try {
    list.offsets.resize(wanted, list.items.size());
  } catch (const std::bad_alloc&) {
    return tooMuch();
  }
  return {};
}

// The stated counts are limits: the file may not go beyond them.
std::string checkStated(TransactionList& list, const StatedCounts& stated,
                        const std::string& name) {
  if (stated.items && list.numItems > *stated.items) {
    for (int t = 0; t < list.numTransactions(); ++t) {
      const auto row = list.transaction(t);
      const auto beyond = std::lower_bound(row.begin(), row.end(), *stated.items);
      if (beyond != row.end()) {
        return name + ":" + std::to_string(t + 1) + ": item " + std::to_string(*beyond) +
               " is not below the stated number of items " + std::to_string(*stated.items);
      }
    }
  }
  if (stated.transactions && list.numTransactions() > *stated.transactions) {
    for (int t = *stated.transactions; t < list.numTransactions(); ++t) {
      const auto row = list.transaction(t);
      if (!row.empty()) {
        return name + ":" + std::to_string(t + 1) + ": line " + std::to_string(t + 1) +
               " holds item " + std::to_string(row.front()) +
               " but the stated number of transactions is " + std::to_string(*stated.transactions);
      }
    }
  }
  if (stated.transactions) {
    // Empty lines beyond the stated count are dropped; missing ones are empty transactions.
    const std::size_t wanted = static_cast<std::size_t>(*stated.transactions) + 1;
    if (const std::string refused = addEmptyTransactions(list, wanted, name); !refused.empty()) {
      return refused;
    }
  }
  return {};
}

}  // namespace

ItemLabels compactItems(TransactionList& list) {
  std::vector<int> present = list.items;
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  const bool dense = !present.empty() && present.back() == static_cast<int>(present.size()) - 1;
  if (!dense) {
    for (int& item : list.items) {
      item = static_cast<int>(std::lower_bound(present.begin(), present.end(), item) -
                              present.begin());
    }
  }
  list.numItems = static_cast<int>(present.size());
  return ItemLabels::numbers(std::vector<std::int64_t>(present.begin(), present.end()));
}

LoadedInput loadInput(const RunRequest& request) {
  LoadedInput input;
  TransactionListLoad load;
  if (request.input == "-") {
    load.error = refuseStandardInput();
    if (load.error.empty()) load = readTransactionList(std::cin, inputName(request.input));
  } else {
    load = loadTransactionList(request.input);
  }
  if (!load.list) {
    input.error = load.error;
    return input;
  }
  input.list = std::move(*load.list);
  input.error = checkStated(input.list, request.stated, inputName(request.input));
  if (!input.ok()) return input;
  try {
    input.labels = compactItems(input.list);
  } catch (const std::bad_alloc&) {
    input.error = inputName(request.input) + ": out of memory while numbering the items";
  }
  return input;
}
