#include "pipeline/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>

#include "data/formats/transaction_formats.h"
#include "data/transaction_matrix.h"

namespace {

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

// The stated counts are limits: the file may not go beyond them. Items are
// numbered in ascending order of the file's numbers, so the items beyond
// the stated count are the ids from the first whose number reaches it.
std::string checkStated(TransactionList& list, const ItemLabels& labels, const StatedCounts& stated,
                        const std::string& name) {
  if (stated.items && labels.numeric() && labels.size() > 0) {
    int firstBeyond = labels.size();
    while (firstBeyond > 0 &&
           std::stoll(std::string(labels.label(firstBeyond - 1))) >= *stated.items) {
      --firstBeyond;
    }
    for (int t = 0; firstBeyond < labels.size() && t < list.numTransactions(); ++t) {
      const auto row = list.transaction(t);
      const auto beyond = std::lower_bound(row.begin(), row.end(), firstBeyond);
      if (beyond != row.end()) {
        return name + ":" + std::to_string(t + 1) + ": item " + std::string(labels.label(*beyond)) +
               " is not below the stated number of items " + std::to_string(*stated.items);
      }
    }
  }
  if (stated.transactions && list.numTransactions() > *stated.transactions) {
    for (int t = *stated.transactions; t < list.numTransactions(); ++t) {
      const auto row = list.transaction(t);
      if (!row.empty()) {
        return name + ":" + std::to_string(t + 1) + ": line " + std::to_string(t + 1) +
               " holds item " + std::string(labels.label(row.front())) +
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

LoadedInput loadInput(const RunRequest& request) {
  LoadedInput input;
  formats::LoadedTransactions loaded =
      formats::loadTransactions(request.input, request.format, {request.threads, 0});
  if (!loaded.ok()) {
    input.error = loaded.error;
    return input;
  }
  input.list = std::move(loaded.list);
  input.labels = std::move(loaded.labels);
  input.error = checkStated(input.list, input.labels, request.stated, inputName(request.input));
  return input;
}
