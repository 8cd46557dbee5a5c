// The fields of one csv line (RFC 4180), as the readers of itemset and rule
// files take them: a field in double quotes holds anything but a line end,
// with each quote doubled; every other field runs to the next comma.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace apriori::results {

// The fields of `line`, quotes undone; false when a quoted field is not
// closed or text follows its closing quote.
bool splitCsv(std::string_view line, std::vector<std::string>& fields);

}  // namespace apriori::results
