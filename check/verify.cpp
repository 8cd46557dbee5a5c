/*
 * Runs the check of reported itemsets against the transactions and words its outcome. A Checker
 * first tests its input, drops itemsets outside the item range or the claimed sizes, sorts the
 * rest, and then hands them to the one check that fits the target. The steps add what they find to
 * a shared problem list, and finish turns that list and the figures of the target's check into a
 * report. The remaining functions adapt other forms of input to this path and print the report.
 */
#include "check/verify.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "check/verify_targets.h"

namespace apriori::check {

namespace {

// Serves one run: finish moves the shown problems out. It keeps references to the data, the
// itemsets and the options, so these must outlive it, and it changes the itemsets in place.
class Checker {
 public:
  Checker(const data::TransactionList& data, std::int64_t minSupport,
          mining::ReportedItemsets& reported, const CheckOptions& options)
      : data_(data),
        min_(minSupport),
        reported_(reported),
        options_(options),
        problems_(options.shownLimit) {}

  // Each way out goes through finish, so an early stop still yields a report; the members set so
  // far decide how much the summary says.
  CheckReport run() {
    if (min_ < 1) {
      problems_.add("minimum support " + std::to_string(min_) + ": it must be at least 1");
      return finish();
    }
    if (!dataWellFormed()) return finish();
    // Problems noted while the itemsets were taken in go on the list before those found here.
    problems_.take(reported_.rejected(), reported_.rejections());
    try {
      // Must come before the counting, which works on items of the data only; the test on the
      // largest item spares the pass over the table when nothing can be out of range.
      if (reported_.table().maxItem() >= data_.numItems) dropItemsBeyondTheData();
      dropOutsideTheSizes();
      stage(CheckProgress::Stage::preparing);
      sortAndDedupe(reported_, min_, problems_);
      // Set only after the sort has returned, so that finish lists counts per level only for a
      // table without repeats.
      structured_ = true;
      const VerifyCounter rows(data_, options_.sum);
      stage(CheckProgress::Stage::counting);
      const CheckContext context{data_,     min_,      reported_,
                                 problems_, rows,      rows.countItems(),
                                 minSize(), maxSize(), options_.progress};
      // From here on the summary also names the transaction count and what was checked.
      transactions_ = context.transactions();
      // The index is built over every item of the data, reported or not, since a missing itemset
      // may hold items that nobody reported. The clamp keeps a negative item count from becoming a
      // huge size.
      std::vector<int> items(static_cast<std::size_t>(std::max(data_.numItems, 0)));
      for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
      const TidIndex tids(data_, items);
      // The walk for all itemsets without a minimum size sets its own stage when it starts.
      if (options_.target != mining::Target::all || minSize() > 1)
        stage(CheckProgress::Stage::searching);
      switch (options_.target) {
        case mining::Target::all:
          // With a minimum size the smaller itemsets were dropped above, so there are no levels to
          // build joins from and the other method is needed.
          if (minSize() > 1) {
            sized_ = checkSizedAllTarget(context, tids);
          } else {
            all_ = checkAllTarget(context, tids);
          }
          break;
        case mining::Target::closed:
          closed_ = checkClosedTarget(context, tids);
          break;
        case mining::Target::maximal:
          maximal_ = checkMaximalTarget(context, tids);
          break;
      }
    } catch (const std::bad_alloc&) {
      problems_.add("not checked to the end: out of memory");
    } catch (const std::length_error&) {
      // A container asked for more than its maximum size throws this instead of bad_alloc; either
      // way the added problem makes the report fail.
      problems_.add("not checked to the end: out of memory");
    }
    return finish();
  }

 private:
  // Returns false only when the offsets cannot cut the items into rows. Rows {0 2} and {1} need
  // offsets 0, 2, 3 and three items: start at 0, never descend, end at the item count.
  bool dataWellFormed() {
    const std::vector<std::size_t>& offsets = data_.offsets;
    if (offsets.empty() || offsets.front() != 0 || offsets.back() != data_.items.size() ||
        !std::is_sorted(offsets.begin(), offsets.end())) {
      problems_.add("the transactions are malformed: their row offsets do not cover the items");
      return false;
    }
    for (int t = 0; t < data_.numTransactions(); ++t) {
      const std::span<const int> row = data_.transaction(t);
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Strictly ascending order also rules out repeats within a row. The first bad row ends the
        // scan, so malformed rows add one problem, not one each.
        if (row[i] < 0 || row[i] >= data_.numItems || (i > 0 && row[i] <= row[i - 1])) {
          problems_.add("the transactions are malformed: transaction " + std::to_string(t) +
                        " is not distinct ascending items from 0 to " +
                        std::to_string(data_.numItems - 1));
          return true;  // counted anyway (such items are skipped), to stay in step
        }
      }
    }
    return true;
  }

  // Itemsets taken in for a wider item range than the data's: each one
  // holding an item the data lacks is named and left out, as it would have
  // been had they been taken in for the data.
  void dropItemsBeyondTheData() {
    containers::ItemsetTable& table = reported_.table();
    std::vector<int> items;
    table.dropIf([&](std::size_t k, std::size_t i) {
      // Items are held in ascending order, so the last one decides for the whole itemset. The
      // empty itemset has no last item and must be passed over first, or k - 1 would wrap around.
      if (k == 0 || table.level(k).item(i, k - 1) < data_.numItems) return false;
      table.items(k, i, items);
      // With 5 items in the data, {1 7 9} is dropped because of its last item 9, but the message
      // names 7, the first one out of range.
      problems_.add(table.line(k, i),
                    "item out of range: " + reported_.show(items) + " holds item " +
                        reported_.showItem(*std::ranges::find_if(
                            items, [&](int item) { return item >= data_.numItems; })) +
                        (data_.numItems > 0 ? ", outside 0.." + std::to_string(data_.numItems - 1) +
                                                  " (the data has " +
                                                  mining::showCount(data_.numItems, "item") + ")"
                                            : ", but the data has no items"));
      ++dropped_;
      return true;
    });
  }

  void stage(CheckProgress::Stage stage) const {
    if (options_.progress != nullptr) options_.progress->stage(stage);
  }

  // Both limits are clamped before the cast, since a negative int would turn into a huge size. A
  // minimum of 0 or -3 becomes 1, and a maximum of -1 becomes 0, which stands for no limit.
  std::size_t minSize() const { return static_cast<std::size_t>(std::max(options_.minSize, 1)); }
  std::size_t maxSize() const { return static_cast<std::size_t>(std::max(options_.maxSize, 0)); }
  bool limited() const { return minSize() > 1 || maxSize() > 0; }

  // Itemsets of a size the result does not claim: each is named and left out.
  void dropOutsideTheSizes() {
    if (!limited()) return;
    containers::ItemsetTable& table = reported_.table();
    std::vector<int> items;
    table.dropIf([&](std::size_t k, std::size_t i) {
      // With sizes 2 to 4, itemsets of 1 or 5 items go and those of 2, 3 or 4 stay; the empty
      // itemset is exempt from both limits.
      if (k == 0 || (k >= minSize() && (maxSize() == 0 || k <= maxSize()))) return false;
      ++dropped_;
      // Once no further problem will be shown, the itemset is still dropped, but building its
      // message is spared; a wrong size limit can drop a great many.
      if (!problems_.showing()) {
        problems_.skip();
        return true;
      }
      table.items(k, i, items);
      problems_.add(table.line(k, i),
                    k < minSize() ? "too small: " + reported_.show(items) + " has " +
                                        mining::showCount(static_cast<std::int64_t>(k), "item") +
                                        ", below the minimum size " + std::to_string(minSize())
                                  : "too large: " + reported_.show(items) + " has " +
                                        mining::showCount(static_cast<std::int64_t>(k), "item") +
                                        ", above the maximum size " + std::to_string(maxSize()));
      return true;
    });
  }

  // " of 2 to 4 items", " of at least 2 items", " of at most 4 items" or "".
  std::string sizes() const {
    if (!limited()) return {};
    // Without a maximum, limited() holds only for a minimum of 2 or more, so the plural is right.
    if (maxSize() == 0) return " of at least " + std::to_string(minSize()) + " items";
    if (minSize() <= 1)
      return " of at most " + mining::showCount(static_cast<std::int64_t>(maxSize()), "item");
    return " of " + std::to_string(minSize()) + " to " + std::to_string(maxSize()) + " items";
  }

  // Words what the target's own check did, from the figures it returned; finish calls it only once
  // the transactions have been counted.
  std::string checked() const {
    const containers::ItemsetTable& table = reported_.table();
    std::string text = "; checked: item numbers, duplicates, every support recounted, ";
    switch (options_.target) {
      case mining::Target::all:
        // Must make the same choice as run, because only one of sized_ and all_ has been filled.
        if (minSize() > 1) {
          text += mining::showCount(sized_.frequent, "frequent itemset") +
                  " within the sizes enumerated (" +
                  mining::showCount(sized_.counted, "extension") + " counted)";
          break;
        }
        text += "every subset, all " + mining::showCount(data_.numItems, "item") + " and " +
                mining::showCount(all_.unreportedJoins, "unreported join") + " up to level " +
                std::to_string(all_.lastJoinLevel) + " counted";
        break;
      case mining::Target::closed:
        text += "every itemset closed, the closures of " +
                mining::showCount(closed_.extensions, "frequent extension") +
                " of closed itemsets looked up";
        break;
      case mining::Target::maximal:
        text += "no frequent superset of any itemset, " +
                mining::showCount(maximal_.searched, "itemset") +
                " counted in the search for frequent itemsets outside them";
        break;
    }
    if (table.count(0) > 0) text += ", the empty itemset against the transaction count";
    return text;
  }

  // Builds the report from whatever state run reached.
  CheckReport finish() {
    CheckReport report;
    report.problems = problems_.count();
    // Judged by the count of all problems, not by the lines shown, which the limit may cut short.
    report.pass = report.problems == 0;
    report.shown = std::move(problems_.shown());
    const containers::ItemsetTable& table = reported_.table();
    std::string perLevel;
    // Gives, for example, " (the empty itemset, level 1: 5, level 2: 3)"; levels without itemsets
    // are passed over, and the closing bracket is added only if something was listed.
    for (std::size_t k = 0; structured_ && k < table.levels(); ++k) {
      if (table.count(k) == 0) continue;
      perLevel += perLevel.empty() ? " (" : ", ";
      perLevel += k == 0 ? std::string("the empty itemset")
                         : "level " + std::to_string(k) + ": " + std::to_string(table.count(k));
    }
    const char* kind = options_.target == mining::Target::closed    ? "closed itemset"
                       : options_.target == mining::Target::maximal ? "maximal itemset"
                                                                    : "itemset";
    // The dropped itemsets are added back, so the total speaks of what was reported while the
    // levels show what was left to check.
    report.summary = mining::showCount(reported_.reported() + dropped_, kind) + perLevel +
                     (perLevel.empty() ? "" : ")") + sizes() + " at minimum support " +
                     std::to_string(min_);
    // Still negative when run stopped before counting; the summary then claims no checks.
    if (transactions_ < 0) return report;
    report.summary += " of " + mining::showCount(transactions_, "transaction") + checked();
    return report;
  }

  const data::TransactionList& data_;
  std::int64_t min_;
  mining::ReportedItemsets& reported_;
  const CheckOptions& options_;
  VerifyProblems problems_;
  bool structured_ = false;
  // Itemsets dropped for their size are counted here too.
  std::int64_t dropped_ = 0;  // itemsets left out for items beyond the data
  // Negative until the count is known, as 0 is a valid number of transactions.
  std::int64_t transactions_ = -1;
  // Only the figures belonging to the chosen target are filled in; the others keep their defaults.
  AllFigures all_;
  SizedFigures sized_;
  ClosedFigures closed_;
  MaximalFigures maximal_;
};

}  // namespace

CheckReport checkItemsets(const data::TransactionList& data, std::int64_t minSupport,
                          mining::ReportedItemsets& reported, const CheckOptions& options) {
  return Checker(data, minSupport, reported, options).run();
}

CheckReport checkItemsets(const data::TransactionList& data, std::int64_t minSupport,
                          std::span<const results::ReportedItemset> reported,
                          const mining::CountSum* sum, int shownLimit, mining::Target target) {
  CheckOptions options;
  options.target = target;
  options.sum = sum;
  options.shownLimit = shownLimit;
  // Covers the copying of the itemsets, which happens before the other overload and its own
  // handling of memory can take over.
  try {
    // Taken in for the item range of the data, so an item outside it is rejected here and reaches
    // the report through the rejections.
    mining::ReportedItemsets held(data.numItems);
    for (const results::ReportedItemset& r : reported) held.add(r.items, r.support, r.line);
    return checkItemsets(data, minSupport, held, options);
  } catch (const std::bad_alloc&) {
    CheckReport report;
    // pass keeps its default of false, so running out of memory can never read as a success.
    report.problems = 1;
    report.shown = {"not checked: out of memory"};
    report.summary = mining::showCount(static_cast<std::int64_t>(reported.size()), "itemset") +
                     " at minimum support " + std::to_string(minSupport);
    return report;
  }
}

std::vector<results::ReportedItemset> toReported(const mining::FrequentItemsets& result) {
  std::vector<results::ReportedItemset> reported;
  reported.reserve(result.total());
  for (const mining::FrequentLevel& level : result.levels) {
    // Also keeps the division below from dividing by zero.
    if (level.size <= 0) continue;
    const auto size = static_cast<std::size_t>(level.size);
    // Takes no more itemsets than the item array holds in full: with a count of 4 but 9 items at
    // size 3, only 3 are copied.
    const std::size_t count = std::min(level.count(), level.items.size() / size);
    for (std::size_t i = 0; i < count; ++i) {
      const std::span<const int> items = level.itemset(i);
      reported.push_back({{items.begin(), items.end()}, level.supports[i], 0});
    }
  }
  return reported;
}

std::string formatCheckReport(const CheckReport& report) {
  if (report.pass) return "PASS: " + report.summary + "\n";
  std::string text = "FAIL: " + mining::showCount(report.problems, "problem");
  // With 12 problems and 5 lines kept, the text says that the first 5 follow; when all are shown
  // the remark is left out.
  if (report.problems > static_cast<std::int64_t>(report.shown.size())) {
    text += " (the first " + std::to_string(report.shown.size()) + " below)";
  }
  text += "; " + report.summary + "\n";
  for (const std::string& line : report.shown) text += "  " + line + "\n";
  return text;
}

}  // namespace apriori::check
