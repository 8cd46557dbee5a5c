#include "results/item_texts.h"

#include <algorithm>

#include "data/item_labels.h"
#include "results/formatting.h"

namespace apriori::results {

ItemTexts::ItemTexts(const data::ItemLabels& labels, OutputFormat format, CsvNames names) {
  std::string token;
  for (int item = 0; item < labels.size(); ++item) {
    const std::string_view label = labels.label(item);
    const std::size_t start = bytes_.size();
    std::uint8_t flags = 0;
    switch (format) {
      case OutputFormat::text:
        bytes_ += ' ';
        appendToken(bytes_, label);
        break;
      case OutputFormat::csv:
        // The items field is one csv field holding the item list: quoted
        // as a whole when any of its tokens needs it.
        token.clear();
        appendToken(token, label);
        if (csvNeedsQuotes(token)) flags |= kQuotes;
        if (names == CsvNames::guarded && csvCellNeedsGuard(token)) flags |= kGuard;
        bytes_ += ' ';
        appendCsvQuotedInside(bytes_, token);
        break;
      case OutputFormat::jsonl:
        bytes_ += ',';
        // Numbers stay JSON numbers: [1,3,5]; names are strings.
        if (labels.numeric()) {
          bytes_ += label;
        } else {
          appendJsonString(bytes_, label);
        }
        break;
    }
    offsets_.push_back(bytes_.size());
    flags_.push_back(flags);
    longest_ = std::max(longest_, bytes_.size() - start);
  }
  bytes_.append(kPad, '\0');
}

}  // namespace apriori::results
