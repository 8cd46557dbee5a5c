// One unit of a search split between processes (work_handout.h) written as
// the run's output bytes while it is mined: the one writer of itemsets
// (results/itemset_writer.h) formats it into memory, in chunks that never
// move, so that its size is known before any of it goes to the shared file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mining/itemset_receiver.h"
#include "results/itemset_writer.h"
#include "results/output_format.h"

class ItemLabels;

namespace apriori::distributed {

// How units are formatted: the run's labels, form and transactions.
struct UnitForm {
  const ItemLabels* labels = nullptr;
  OutputFormat format = OutputFormat::text;
  std::int64_t transactions = 0;
  CsvNames csvNames = CsvNames::guarded;
};

class TextUnit final : public ItemsetReceiver {
 public:
  explicit TextUnit(const UnitForm& form);
  TextUnit(const TextUnit&) = delete;
  TextUnit& operator=(const TextUnit&) = delete;

  Part& first() override { return writer_->first(); }
  std::vector<Part*> split(Part& at, std::size_t n) override { return writer_->split(at, n); }
  void close(Part& part) override { writer_->close(part); }

  // Once mining has returned: writes what is left; false, with one line in
  // `error`, when formatting failed.
  bool finish(std::string& error);
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t itemsets() const { return itemsets_; }
  // The bytes, in order, in pieces (the csv header left out: it starts the file alone).
  const std::vector<std::string>& chunks() const { return chunks_; }
  void release();

 private:
  void append(std::string_view bytes);

  std::uint64_t skip_;  // header bytes still to leave out
  std::vector<std::string> chunks_;
  std::uint64_t bytes_ = 0;
  std::uint64_t itemsets_ = 0;
  std::unique_ptr<ItemsetWriter> writer_;
};

}  // namespace apriori::distributed
