// The miners' TransactionList from the two in-memory forms Python hands
// over: a dense matrix of 0/1 bytes (a bool DataFrame's or numpy array's own
// memory, read where it lies, in either order) and a CSR triple. The values
// are checked by the caller (bytes other than 0 count as present).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/transaction_list.h"

namespace apriori::python {

// rows x cols bytes; the byte of (r, c) is at data[r * rowStride + c * colStride]
// (strides in bytes, either may be the smaller).
data::TransactionList fromDenseBytes(const std::uint8_t* data, std::int64_t rows, std::int64_t cols,
                                     std::int64_t rowStride, std::int64_t colStride);

// Row r holds indices[indptr[r], indptr[r + 1]) (any order, repeats allowed);
// every index must lie in [0, cols). On a fault, `error` names it and the
// list is empty.
data::TransactionList fromCsr(const std::int64_t* indptr, std::int64_t rows,
                              const std::int64_t* indices, std::int64_t nnz, std::int64_t cols,
                              std::string& error);

}  // namespace apriori::python
