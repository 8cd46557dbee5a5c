// The vertical design: the transactions of each item (bitsets, or sorted tid
// lists on sparse data), candidates counted by intersecting a parent's set
// with one item's.
#pragma once

#include <cstdint>
#include <memory>

#include "mining/designs/design.h"

std::unique_ptr<Layout> buildVerticalLayout(const TransactionList& data, int threads);
FrequentItemsets mineVerticalLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                    const CountSum* sum);
