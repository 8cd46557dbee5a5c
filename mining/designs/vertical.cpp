#include "mining/designs/vertical.h"

#include <stdexcept>

// Placeholder until the vertical design lands.
std::unique_ptr<Layout> buildVerticalLayout(const TransactionList&, int) {
  throw std::logic_error("vertical: not built yet");
}
FrequentItemsets mineVerticalLayout(const Layout&, std::int64_t, int, const CountSum*) {
  throw std::logic_error("vertical: not built yet");
}
