/*
 * Declares the options that shape association rules and turns their text into mining::RuleOptions.
 * addRuleOptions binds each option to a field of RuleArguments and ties it to --rules; after CLI11
 * has parsed, readRuleOptions checks the fields in a fixed order and stops at the first bad one.
 * Some fields keep their CLI::Option beside the text, so that an option typed by the user can be
 * told from a default. The arguments must outlive the parse, since CLI11 writes into them.
 */
#include "tools/cli/rule_options.h"

#include <algorithm>
#include <utility>

#include "console/signals.h"
#include "mining/rules/rule.h"
#include "results/read/csv_fields.h"
#include "tools/cli/number_text.h"

namespace apriori::tools::cli {
namespace {

// Builds the list for the help of --by from the registry of measures, so a new measure appears
// there by itself. The "(the default)" mark is set by hand on confidence and must agree with the
// initial text of RuleArguments::by.
std::string measureNames() {
  std::string names;
  for (const mining::Measure measure : mining::kAllMeasures) {
    const std::string name(mining::measureName(measure));
    names += (names.empty() ? "" : ", ") + name +
             (measure == mining::Measure::confidence ? " (the default)" : "");
  }
  return names;
}

}  // namespace

void addRuleOptions(CLI::App& app, RuleArguments& a) {
  // Must be registered before the others, because needsRules hands this pointer to CLI11 as the
  // option they depend on.
  a.rulesFlag = app.add_flag(
      "--rules", a.rules,
      "write the association rules X -> Y drawn from the frequent itemsets instead of them, with "
      "their support, confidence, lift, leverage, conviction and Zhang's metric");
  // Makes CLI11 refuse the option during parsing when --rules is absent, and returns it so that
  // the call can wrap a declaration.
  const auto needsRules = [&](CLI::Option* option) {
    option->needs(a.rulesFlag);
    return option;
  };
  needsRules(app.add_option("--confidence", a.confidence,
                            "--rules: the minimum confidence supp(X u Y) / supp(X), a fraction "
                            "(0.8, the default) or a percentage (80%); compared exactly")
                 ->type_name("C"));
  a.minLift.option = needsRules(
      app.add_option("--min-lift", a.minLift.text, "--rules: keep rules of at least this lift")
          ->type_name("L"));
  needsRules(app.add_flag("--single-consequent", a.singleConsequent,
                          "--rules: one item on the right of each rule (any number by default)"));
  a.top.option = needsRules(
      app.add_option("--top", a.top.text, "--rules: write only the K best rules (see --by)")
          ->type_name("K"));
  a.by.option = needsRules(
      app.add_option("--by", a.by.text, "--rules --top: the measure to rank by: " + measureNames())
          ->type_name("MEASURE"));
  a.maxRules.option = needsRules(app.add_option("--max-rules", a.maxRules.text,
                                                "--rules: stop with a message, writing nothing, "
                                                "when more than N rules would be written")
                                     ->type_name("N"));
  // take_all keeps the values of repeated options, so --min lift=2 --min zhang=0 leaves two
  // entries in `minimums`.
  needsRules(app.add_option("--min", a.minimums,
                            "--rules: keep rules whose MEASURE is at least VALUE (a number, "
                            "negative too, or a percentage), compared exactly; for leverage, "
                            "conviction, zhang, antecedent-support, consequent-support, "
                            "representativity, jaccard, certainty, kulczynski; may be repeated")
                 ->type_name("MEASURE=VALUE")
                 ->take_all());
  a.antecedentItems.option =
      needsRules(app.add_option("--antecedent-items", a.antecedentItems.text,
                                "--rules: keep rules whose every antecedent item is one of these "
                                "(comma-separated, as the transactions name them; quote a name "
                                "with a comma as csv does)")
                     ->type_name("A,B,..."));
  a.consequentItems.option =
      needsRules(app.add_option("--consequent-items", a.consequentItems.text,
                                "--rules: keep rules whose every consequent item is one of these")
                     ->type_name("A,B,..."));
  // IsMember refuses other words during parsing, which is why readRuleOptions can treat whatever
  // is not "all" as the default.
  needsRules(app.add_option("--measures", a.measures,
                            "--rules, text: default (support to zhang, as always) or all (with "
                            "antecedentSupport, consequentSupport, representativity, jaccard, "
                            "certainty and kulczynski after them; csv and jsonl always have all)")
                 ->type_name("default|all")
                 ->check(CLI::IsMember({"default", "all"})));
}

// Returns nothing both without --rules and on a refusal; only the second sets `refusal`, so the
// caller must look there to tell them apart.
std::optional<mining::RuleOptions> readRuleOptions(const RuleArguments& a, Refusal& refusal) {
  if (!a.rules) return std::nullopt;
  std::string error;
  mining::RuleOptions options;
  // Reads `error` at the moment it is called, so the message has to be in place before `return
  // fail()`.
  const auto fail = [&] {
    refusal = {error, console::kExitBadArguments};
    return std::nullopt;
  };
  const std::optional<mining::Threshold> confidence = mining::parseConfidence(a.confidence, error);
  if (!confidence) return fail();
  options.minConfidence = *confidence;
  // Given empty, it used to mean no threshold at all.
  if (given(a.minLift)) {
    options.minLift = mining::parseLift(a.minLift.text, error);
    if (!options.minLift) return fail();
  }
  // Parsed even when --by was not typed: its initial text "confidence" then supplies the measure
  // for --top. A misspelled measure is therefore reported before a missing --top.
  const std::optional<mining::Measure> measure = mining::parseMeasure(a.by.text, error);
  if (!measure) return fail();
  if (given(a.by) && !given(a.top)) {
    error =
        "--by ranks the rules that --top keeps; give --top K as well (without it every rule "
        "is written, in no ranked order)";
    return fail();
  }
  if (given(a.top)) {
    const auto top = unsignedNumber("--top", a.top.text, 1, error);
    if (!top) return fail();
    // The count and its measure travel together: --top 5 alone ranks by confidence, --top 5 --by
    // lift by lift.
    options.top = mining::TopRequest{*top, *measure};
  }
  if (given(a.maxRules)) {
    const auto most = unsignedNumber("--max-rules", a.maxRules.text, 1, error);
    if (!most) return fail();
    options.maxRules = *most;
  }
  options.singleConsequent = a.singleConsequent;
  for (const std::string& text : a.minimums) {
    const std::optional<mining::MeasureMinimum> minimum = mining::parseMeasureMinimum(text, error);
    if (!minimum) return fail();
    options.minimums.push_back(*minimum);
  }
  const auto empty = [](const std::string& label) { return label.empty(); };
  // Pairs each typed list with the field it fills, so both sides follow the same rules.
  for (const auto& [asked, side] : {std::pair{&a.antecedentItems, &options.antecedentItems},
                                    std::pair{&a.consequentItems, &options.consequentItems}}) {
    if (!given(*asked)) continue;
    mining::ItemRestriction restriction;
    // all_of is also true for a list with no labels, so an empty text is refused as well as one of
    // commas alone.
    if (!results::splitCsv(asked->text, restriction.labels) ||
        std::ranges::all_of(restriction.labels, empty)) {
      error = asked->option->get_name() + " \"" + asked->text +
              "\": give item names or numbers separated by commas";
      return fail();
    }
    // Stray commas do no harm: the labels "a", "" and "b" become "a" and "b". At least one label
    // remains after the check above.
    std::erase_if(restriction.labels, empty);
    *side = std::move(restriction);
  }
  options.allMeasures = a.measures == "all";
  // A callback rather than a value, so that a signal arriving after the options were read is still
  // seen. It captures nothing and may outlive this call.
  options.stopRequested = [] { return console::StopOnSignal::received() != 0; };
  return options;
}

}  // namespace apriori::tools::cli
