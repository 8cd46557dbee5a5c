// Every row in every process, read in parallel: each process parses only its
// byte range of the file (moved to line starts, byte_range.h) with the
// shared reader of its format on its own threads, and the processes then
// exchange what they parsed, so that each holds what apriori-mine reads:
// the same rows, ids and labels. For the formats whose lines are
// independent: numbers and names (ids follow the numbers, or the names'
// bytes: the union of the ranges' labels, merged in order, renumbers each
// range), and onehot, whose header every process reads first and puts
// before its range. A fault names the file's own line: a process knows the
// lines before its range from an exscan of the others' line counts, and the
// first failing range in file order is the one reported.
#pragma once

#include <cstdint>
#include <optional>

#include "distributed/collective.h"
#include "pipeline/input.h"
#include "pipeline/run_request.h"

namespace apriori::distributed {

// From how many processes the ranges pay. Every process still receives
// every row, so the exchange costs about what the parse of the whole file
// does: measured on the 2,000,000-row set (84 MB) with one thread a
// process, the load took 0.18 s in ranges against 0.16 s whole on 2
// processes, 0.14 against 0.16 on 4 and 0.13 against 0.16 on 8. With
// several threads a process reads the whole file in blocks on them instead.
inline constexpr int kRangesFrom = 4;

// Collective. Nothing, in every process, when the file is better read whole
// by each (fewer than kRangesFrom processes, several threads, tid-item,
// stated counts, a compressed file, a range that starts with what would
// pass for a byte order mark); otherwise the rows or the agreed error. `fd`
// is the open file of `size` bytes, the same in every process (agreed
// before). `keepShare`: from any number of processes and threads, each
// keeps the rows of its own range (the file's, in rank order), the items
// numbered alike in every process; nothing still for the formats above.
std::optional<pipeline::LoadedInput> loadInRanges(const Communicator& comm,
                                                  const pipeline::RunRequest& request, int fd,
                                                  std::uint64_t size, bool keepShare = false);

// Collective: every process's rows after the rows of the processes below
// it, in every process (the items numbered alike in every process).
void gatherRows(const Communicator& comm, data::TransactionList& list);

// The line ends in `bytes`: LF, CR LF, or CR alone (a CR at the very end
// counts: a range ends at a line start).
std::int64_t lineEnds(std::string_view bytes);

}  // namespace apriori::distributed
