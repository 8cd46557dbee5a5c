/*
 * Keeps the labels in one text with their offsets, and an index for the way back. Each factory
 * appends its labels in item order, then fills the index from the stored text.
 */
#include "data/item_labels.h"

namespace apriori::data {

// offsets_ starts with a 0, so each label ends where the next begins: "5" then "12" give the text
// "512" and offsets 0, 1, 3.
void ItemLabels::append(std::string_view label) {
  text_ += label;
  offsets_.push_back(text_.size());
}

ItemLabels ItemLabels::identity(int count) {
  ItemLabels labels;
  for (int i = 0; i < count; ++i) labels.append(std::to_string(i));
  labels.index_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) labels.index_.emplace(std::string(labels.label(i)), i);
  return labels;
}

ItemLabels ItemLabels::numbers(std::vector<std::int64_t> original) {
  ItemLabels labels;
  for (std::int64_t number : original) labels.append(std::to_string(number));
  labels.index_.reserve(original.size());
  for (int i = 0; i < labels.size(); ++i) labels.index_.emplace(std::string(labels.label(i)), i);
  return labels;
}

ItemLabels ItemLabels::names(std::vector<std::string> names) {
  ItemLabels labels;
  labels.numeric_ = false;
  for (const std::string& name : names) labels.append(name);
  labels.index_.reserve(names.size());
  // emplace keeps the first entry, so a name given twice would be found as its lower item.
  for (int i = 0; i < labels.size(); ++i) labels.index_.emplace(std::string(labels.label(i)), i);
  return labels;
}

std::optional<int> ItemLabels::find(std::string_view label) const {
  const auto it = index_.find(std::string(label));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

}  // namespace apriori::data
