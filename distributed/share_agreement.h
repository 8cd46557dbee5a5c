// Loading a file over the processes: they agree that they opened it and on
// its size, each reads it once (checksumming every byte) and parses its own
// share, and they agree that they read the same bytes and that every share
// parsed. Each step that can fail in one process is followed by an
// agreement, so that all stop together with the lowest failing rank's message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/transaction_list.h"
#include "distributed/collective.h"

namespace apriori::distributed {

struct AgreedShare {
  data::TransactionList list;     // this process's share; numItems is the share's own
  std::int64_t transactions = 0;  // of the whole file
  std::string error;              // the agreed message, empty on success
};

// Collective. `afterSizeAgreement`, when given, runs in every process once
// the sizes agreed and before any process reads (a point for tests to
// change the file at).
AgreedShare loadAgreedShare(const Communicator& comm, const std::string& path,
                            const std::function<void()>& afterSizeAgreement = {});

// Collective: empty when every process's checksum equals rank 0's;
// otherwise the message naming the file and the first rank that differs.
std::string agreeOnContent(const Communicator& comm, const std::string& path,
                           std::uint64_t checksum, std::uint64_t size);

}  // namespace apriori::distributed
