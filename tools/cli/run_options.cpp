/*
 * Declares the options shared by the mining tools and reads their values once parsing is done. The
 * add functions bind plain strings, so CLI11 does not judge the values; the read functions do, and
 * fill a Refusal with message and exit status. DesignChoice drives both the help list and
 * readDesign, which keeps what is shown and what is accepted the same.
 */
#include "tools/cli/run_options.h"

#include <climits>

#include "mining/thread_limit.h"
#include "tools/cli/number_text.h"

namespace apriori::tools::cli {

CLI::Option* addSupport(CLI::App& app, std::string& text) {
  return app
      .add_option("-s,--support", text,
                  "minimum support: N transactions, or P% of the transactions rounded up (P may "
                  "have decimals, e.g. 0.5%)")
      ->type_name("N|P%")
      ->required();
}

std::optional<mining::SupportRequest> readSupport(const std::string& text, Refusal& refusal) {
  std::string error;
  std::optional<mining::SupportRequest> support = mining::parseSupport(text, error);
  if (!support) refusal = {error, console::kExitBadSupport};
  return support;
}

CLI::Option* addThreads(CLI::App& app, std::string& text, const std::string& help,
                        std::string_view valueName) {
  return app.add_option("-j,--threads", text, help)->type_name(std::string(valueName));
}

// The value is saturated rather than refused for its length: 99999999999999999999 becomes the
// largest std::int64_t and gets the verdict of checkThreadCount, while the message still shows the
// text as typed.
std::optional<int> readThreads(const CLI::Option& option, const std::string& text,
                               const CommandLine& line, Refusal& refusal, bool capHere) {
  const std::string spelling = line.spelling(option);
  const std::optional<std::int64_t> value = saturatedWholeNumber(text);
  if (!value) {
    refusal = {spelling + " " + shownText(text) + ": give a whole number of threads, such as 4",
               console::kExitBadArguments};
    return std::nullopt;
  }
  const bool inForm = *value >= 1 && *value <= INT_MAX;
  // A count outside 1 to INT_MAX goes to checkThreadCount even when `capHere` is false; the cast
  // to int below relies on its refusing such a count.
  if (const std::string refused = capHere || !inForm ? mining::checkThreadCount(*value) : "";
      !refused.empty()) {
    refusal = {spelling + " " + shownText(text) + ": " + refused, console::kExitFailure};
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

CLI::Option* addTimes(CLI::App& app, bool& on, const std::string& help) {
  return app.add_flag("--times", on, "report on standard error where the time went: " + help);
}

CLI::Option* addDesign(CLI::App& app, std::string& name, const std::string& help,
                       std::string_view valueName) {
  return app.add_option("-d,--design", name, help)->type_name(std::string(valueName));
}

std::string designList(const DesignChoice& choice, std::string_view heading) {
  std::string text = "Designs (--design NAME)" + std::string(heading) + ":\n";
  const auto line = [&](std::string name, std::string_view summary) {
    if (name == choice.defaultName) name += " (default)";
    // Summaries line up after a 22-character name column: "auto (default)" has 14 characters and
    // gets 8 spaces. A name of 22 or more still gets one.
    text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') +
            std::string(summary) + '\n';
  };
  if (choice.withAuto) {
    line("auto",
         "picks one of the designs below from the data (its density, transactions and items); "
         "--times says which");
  }
  for (const mining::Design& design : mining::allDesigns()) {
    if (choice.offered(design)) line(std::string(design.name), design.summary);
  }
  return text;
}

// Null means either "auto" or a refusal, so the caller must check `refusal` before taking it as
// "auto".
const mining::Design* readDesign(const std::string& name, const DesignChoice& choice,
                                 Refusal& refusal) {
  if (choice.withAuto && name == "auto") return nullptr;
  const mining::Design* design = mining::findDesign(name);
  if (design != nullptr && choice.offered(*design)) return design;
  // Starting with "auto" makes the loop put a comma before the first design; without it the list
  // starts bare.
  std::string names = choice.withAuto ? "auto" : "";
  for (const mining::Design& offered : mining::allDesigns()) {
    if (choice.offered(offered)) names += (names.empty() ? "" : ", ") + std::string(offered.name);
  }
  refusal.status = console::kExitBadArguments;
  // A design that exists but is not offered gets the tool's own reason, so the user does not look
  // for a spelling mistake.
  if (design != nullptr) {
    refusal.message = "\"" + name + "\" " + std::string(choice.notOffered) +
                      "; the designs that can are " + names;
  } else {
    refusal.message = "unknown design \"" + name + "\"; the designs are " + names;
  }
  return nullptr;
}

}  // namespace apriori::tools::cli
