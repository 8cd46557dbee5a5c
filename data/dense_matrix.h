// An owning handle of a transaction matrix, for every user but the console
// benchmark (which keeps the bare loader and releaseMatrix).
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "data/transaction_list.h"
#include "data/transaction_matrix.h"

namespace apriori::data {

class DenseMatrix {
 public:
  DenseMatrix() = default;
  ~DenseMatrix() { releaseMatrix(rows_, dims_); }
  DenseMatrix(DenseMatrix&& other) noexcept : rows_(other.rows_), dims_(other.dims_) {
    other.rows_ = nullptr;
    other.dims_ = {};
  }
  DenseMatrix& operator=(DenseMatrix&& other) noexcept {
    if (this != &other) {
      releaseMatrix(rows_, dims_);
      rows_ = other.rows_;
      dims_ = other.dims_;
      other.rows_ = nullptr;
      other.dims_ = {};
    }
    return *this;
  }
  DenseMatrix(const DenseMatrix&) = delete;
  DenseMatrix& operator=(const DenseMatrix&) = delete;

  // A zero-filled matrix; throws std::bad_alloc when it does not fit.
  static DenseMatrix zeros(int numTransactions, int numItems) {
    DenseMatrix m;
    allocateMatrix(m.rows_, m.dims_, numTransactions, numItems);
    return m;
  }
  // The byte matrix of a transaction list; throws std::bad_alloc.
  static DenseMatrix fromList(const TransactionList& list) {
    DenseMatrix m = zeros(list.numTransactions(), list.numItems);
    for (int t = 0; t < list.numTransactions(); ++t) {
      for (int item : list.transaction(t)) m.rows_[t][item] = 1;
    }
    return m;
  }

  // The byte matrix of a list, or empty with the one line (labelled `name`)
  // that says why it cannot be held: the numbers of transactions and items and
  // the bytes they need. Never throws.
  static std::optional<DenseMatrix> tryFromList(const TransactionList& list,
                                                const std::string& name, std::string& error) {
    const std::uint64_t bytes = matrixFootprint(list.numTransactions(), list.numItems);
    try {
      if (bytes <= physicalMemory()) return fromList(list);
    } catch (const std::bad_alloc&) {
    }
    error = name + ": cannot hold a matrix of " + std::to_string(list.numTransactions()) +
            " transactions by " + std::to_string(list.numItems) + " items (" +
            std::to_string(bytes) + " bytes)";
    return std::nullopt;
  }

  TransactionMatrix rows() const { return rows_; }
  const MatrixDims& dims() const { return dims_; }
  bool empty() const { return rows_ == nullptr; }

  // Takes over a matrix filled by loadTransactions.
  static DenseMatrix adopt(TransactionMatrix rows, MatrixDims dims) {
    DenseMatrix m;
    m.rows_ = rows;
    m.dims_ = dims;
    return m;
  }

 private:
  TransactionMatrix rows_ = nullptr;
  MatrixDims dims_;
};

}  // namespace apriori::data
