// A results file checked in the wrong form or as the wrong kind says so at
// once, instead of naming every line as a problem: the first line that is
// not blank shows what the file is. A csv file starts with its header, a
// jsonl file with {" (no text line does: such a name is quoted); a text rule
// holds "->" and "(support "; a text itemset ends with a count in
// parentheses.
#pragma once

#include <string>
#include <string_view>

#include "results/output_format.h"

namespace apriori::results {

// "" when `firstLine` may start a file of that form and kind, else what to
// say: "this looks like a csv file; give --output-format csv", "this looks
// like a rule file; give --rules to check rules".
std::string formMismatch(std::string_view firstLine, OutputFormat given, bool rules);

}  // namespace apriori::results
