#include "pipeline/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <vector>

#include "data/formats/messages.h"
#include "data/formats/transaction_formats.h"
#include "data/transaction_matrix.h"

namespace apriori::pipeline {

namespace {

// Each transaction costs an offset even when it is empty, so a stated count
// far beyond the file's lines can need more memory than there is: say so in
// terms of the option, not as a failure of the file or the support.
std::string addEmptyTransactions(data::TransactionList& list, std::size_t wanted,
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
      static_cast<std::uint64_t>(wanted) * sizeof(list.offsets[0]) > data::physicalMemory()) {
    return tooMuch();
  }
  try {
    list.offsets.resize(wanted, list.items.size());
  } catch (const std::bad_alloc&) {
    return tooMuch();
  }
  return {};
}

// Numbers: the items beyond the stated count are the ids from the first
// whose number reaches it (ids follow the numbers), named with the line.
std::string checkNumberItems(const data::TransactionList& list, const data::ItemLabels& labels,
                             int stated, const std::string& name) {
  int firstBeyond = labels.size();
  while (firstBeyond > 0 && std::stoll(std::string(labels.label(firstBeyond - 1))) >= stated) {
    --firstBeyond;
  }
  for (int t = 0; firstBeyond < labels.size() && t < list.numTransactions(); ++t) {
    const auto row = list.transaction(t);
    const auto beyond = std::lower_bound(row.begin(), row.end(), firstBeyond);
    if (beyond != row.end()) {
      return name + ":" + std::to_string(t + 1) + ": item " + std::string(labels.label(*beyond)) +
             " is not below the stated number of items " + std::to_string(stated);
    }
  }
  return {};
}

// Names have no numbers to compare: the stated count bounds how many
// distinct items the file names, as it does for numbers from 0 up. The item
// shown is the one that goes beyond it, counting the items in the order they
// first appear in the file, where it first appears.
std::string checkNamedItems(const data::formats::LoadedTransactions& loaded, int stated,
                            const std::string& name) {
  const data::ItemLabels& labels = loaded.labels;
  if (labels.size() <= stated) return {};
  const std::string more =
      " distinct items, more than the stated number of items " + std::to_string(stated);
  if (loaded.firstSeen.size() != static_cast<std::size_t>(labels.size())) {
    return data::formats::showName(name) + ": the file names " + std::to_string(labels.size()) +
           more;
  }
  std::vector<int> inFileOrder(loaded.firstSeen.size());
  for (std::size_t i = 0; i < inFileOrder.size(); ++i) inFileOrder[i] = static_cast<int>(i);
  const auto before = [&](int a, int b) {
    const data::formats::Position& x = loaded.firstSeen[static_cast<std::size_t>(a)];
    const data::formats::Position& y = loaded.firstSeen[static_cast<std::size_t>(b)];
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  };
  const auto beyond = inFileOrder.begin() + stated;
  std::nth_element(inFileOrder.begin(), beyond, inFileOrder.end(), before);
  return data::formats::located(name, loaded.firstSeen[static_cast<std::size_t>(*beyond)]) +
         "item " + data::formats::showToken(labels.label(*beyond)) + " makes " +
         std::to_string(stated + 1) + more;
}

// The stated counts are limits: the file may not go beyond them.
std::string checkStated(data::TransactionList& list,
                        const data::formats::LoadedTransactions& loaded, const RunRequest& request,
                        const std::string& name) {
  const StatedCounts& stated = request.stated;
  const data::ItemLabels& labels = loaded.labels;
  if (stated.items) {
    const bool numbers = request.format.format == data::formats::Format::numbers;
    std::string refused;
    if (!numbers) {
      refused = checkNamedItems(loaded, *stated.items, name);
    } else if (labels.size() > 0) {
      refused = checkNumberItems(list, labels, *stated.items, name);
    }
    if (!refused.empty()) return refused;
  }
  if (stated.transactions && list.numTransactions() > *stated.transactions) {
    for (int t = *stated.transactions; t < list.numTransactions(); ++t) {
      const auto row = list.transaction(t);
      if (row.empty()) continue;
      // The file's line, which is not t + 1 where a header, skipped blank
      // lines or an id's several lines come between.
      const auto at = static_cast<std::size_t>(t);
      const std::string line =
          std::to_string(loaded.rowLines.empty() ? t + 1 : loaded.rowLines[at]);
      const int item = loaded.rowLineItems.empty() ? row.front() : loaded.rowLineItems[at];
      return name + ":" + line + ": line " + line + " holds item " +
             std::string(labels.label(item)) + " but the stated number of transactions is " +
             std::to_string(*stated.transactions);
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
  data::formats::LoadedTransactions loaded =
      data::formats::loadTransactions(request.input, request.format, {request.threads, 0});
  if (!loaded.ok()) {
    input.error = loaded.error;
    return input;
  }
  input.list = std::move(loaded.list);
  input.error = checkStated(input.list, loaded, request, inputName(request.input));
  input.labels = std::move(loaded.labels);
  return input;
}

}  // namespace apriori::pipeline
