/*
 * Forwards each call of the public checker to its State, which holds all the data.
 */
#include "check/verify_rules.h"

#include "check/verify_rule_state.h"

namespace apriori::check {

RuleCheck::RuleCheck(const data::TransactionList& data, std::int64_t minSupport,
                     const data::ItemLabels* labels, const RuleCheckOptions& options)
    : state_(std::make_unique<State>(data, minSupport, labels, options)) {}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
RuleCheck::~RuleCheck() = default;

void RuleCheck::rule(const results::ReadRule& rule) { state_->rule(rule); }

void RuleCheck::problem(std::int64_t line, const std::string& text) { state_->problem(line, text); }

CheckReport RuleCheck::finish() { return state_->finish(); }

}  // namespace apriori::check
