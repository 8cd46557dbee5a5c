/*
 * Recounts a list of reported itemsets against the transactions and turns each disagreement into a
 * problem line. checkItemsets builds a Checker; its run tests the data, sorts the reports into
 * levels, counts the single items and then walks the levels upward, and finish makes the report
 * from what was gathered. Level k is judged with the help of level k-1, which supplies both the
 * subsets to look up and the joins to count. The sort must come before the counts, because it
 * removes itemsets whose items could not index a count array. toReported and formatCheckReport
 * convert at the two ends.
 */
#include "mining/check/verify.h"

#include <algorithm>
#include <new>

#include "mining/check/verify_counts.h"
#include "mining/check/verify_levels.h"

namespace {

// True when two itemsets of one size agree on all but their last items.
bool sharePrefix(std::span<const int> a, std::span<const int> b) {
  // Needs a non-empty `a`; the callers pass itemsets of two items or more. For {1 2 5} and {1 2 7}
  // only 1 2 is compared, so the result is true.
  return std::equal(a.begin(), a.end() - 1, b.begin());
}

// Holds one check of one list. The transactions and the reports are referred to, not copied, so
// they must outlive the object; the totals are not reset, so run serves once.
class Checker {
 public:
  Checker(const TransactionList& data, std::int64_t minSupport,
          std::span<const ReportedItemset> reported, int shownLimit)
      : data_(data), min_(minSupport), reported_(reported), problems_(shownLimit) {}

  CheckReport run(const CountSum* sum) {
    // With a minimum of 0 or less, itemsets that occur nowhere would count as frequent and the
    // border test would mean nothing.
    if (min_ < 1) {
      problems_.add("minimum support " + std::to_string(min_) + ": it must be at least 1");
      return finish();
    }
    if (!dataWellFormed()) return finish();
    try {
      // Comes before the counter because usedItems reads levels_, and because it drops the
      // itemsets with items out of range or repeated.
      levels_ = sortIntoLevels(reported_, data_.numItems, min_, problems_);
      VerifyCounter counter(data_, sum, usedItems());
      checkSingles(counter);
      // A level with nothing reported and nothing to join is skipped, but
      // not the levels above it: they may hold itemsets with no subsets.
      for (std::size_t k = 2; k < levels_.size(); ++k) {
        // The last level lies one above the largest report and is empty itself. With reports of up
        // to 3 items, k = 4 is visited for the joins of the 3-itemsets.
        if (levels_[k - 1].count() + levels_[k].count() > 0) checkLevel(counter, k);
      }
    } catch (const std::bad_alloc&) {
      // Adding a problem makes the report fail, so a check cut short cannot come out as a pass.
      problems_.add("not checked to the end: out of memory");
    }
    return finish();
  }

 private:
  bool dataWellFormed() {
    const std::vector<std::size_t>& offsets = data_.offsets;
    // The empty test comes first because front and back need an element. Ascending offsets from 0
    // to the item count keep each row inside the array: 0 2 5 with five items gives rows of two
    // and three.
    if (offsets.empty() || offsets.front() != 0 || offsets.back() != data_.items.size() ||
        !std::is_sorted(offsets.begin(), offsets.end())) {
      problems_.add("the transactions are malformed: their row offsets do not cover the items");
      return false;
    }
    for (int t = 0; t < data_.numTransactions(); ++t) {
      const std::span<const int> row = data_.transaction(t);
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Strict ascent also rules out duplicates: a row 3 3 fails at its second item because 3 <=
        // 3. The scan ends at the first bad item, so the data adds at most one such problem.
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

  // Marking items in an array indexed by item yields them ascending and distinct without a sort.
  // The index is in range because the levels hold just itemsets that passed the range check.
  std::vector<int> usedItems() const {
    std::vector<char> used(static_cast<std::size_t>(std::max(data_.numItems, 0)), 0);
    for (const VerifyLevel& level : levels_) {
      for (int item : level.items) used[static_cast<std::size_t>(item)] = 1;
    }
    std::vector<int> items;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i] != 0) items.push_back(static_cast<int>(i));
    }
    return items;
  }

  // Names the itemset as it was written, so that it can be found.
  void compare(const ReportedItemset& r, std::int64_t counted) {
    if (counted == r.support) return;
    // The last part appears when the recount itself falls short: reported 5, counted 1 at minimum
    // 2 ends in "counted 1, below the minimum 2".
    problems_.add(r, "wrong support: " + std::string(r.items.empty() ? "the empty itemset " : "") +
                         showItemset(r.items) + " reported " + std::to_string(r.support) +
                         ", counted " + std::to_string(counted) +
                         (counted < min_ ? ", below the minimum " + std::to_string(min_) : ""));
  }

  void missing(std::span<const int> items, std::int64_t counted) {
    problems_.add("missing: " + showItemset(items) + " occurs in " +
                  showCount(counted, "transaction") + " (minimum " + std::to_string(min_) +
                  ") but is not reported");
  }

  void checkSingles(const VerifyCounter& counter) {
    const std::vector<std::int64_t> counts = counter.countItems();
    // The last total is the number of transactions. Storing it also tells finish that counting
    // took place.
    transactions_ = counts.back();
    const VerifyLevel& singles = levels_[1];
    for (std::size_t i = 0; i < singles.count(); ++i) {
      const int item = singles.at(i)[0];
      compare(reported_[singles.source[i]], counts[static_cast<std::size_t>(item)]);
    }
    std::size_t next = 0;
    for (int item = 0; item < data_.numItems; ++item) {
      // Merges two ascending sequences. With singles {1} and {3} over items 0 to 3, `next`
      // advances at 1 and 3, while 0 and 2 are tested against the minimum.
      if (next < singles.count() && singles.at(next)[0] == item) {
        ++next;
      } else if (counts[static_cast<std::size_t>(item)] >= min_) {
        missing(std::span<const int>(&item, 1), counts[static_cast<std::size_t>(item)]);
      }
    }
    const VerifyLevel& empty = levels_[0];
    if (empty.count() > 0) compare(reported_[empty.source[0]], transactions_);
  }

  // Closure (4) of the reported k-itemsets; counts those that are joins.
  void checkSubsets(const VerifyLevel& below, const VerifyLevel& here) {
    std::vector<int> subset(here.size - 1);
    for (std::size_t i = 0; i < here.count(); ++i) {
      const std::span<const int> items = here.at(i);
      bool lastTwoPresent = true;  // the subsets without the last or the second-last item
      for (std::size_t drop = 0; drop < here.size; ++drop) {
        // Copies the itemset without position `drop`: {2 5 9} with drop 1 gives {2 9}. The subset
        // stays ascending, which the binary search in contains relies on.
        std::copy(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(drop), subset.begin());
        std::copy(items.begin() + static_cast<std::ptrdiff_t>(drop) + 1, items.end(),
                  subset.begin() + static_cast<std::ptrdiff_t>(drop));
        if (!below.contains(subset)) {
          // True for the last two positions. The subsets lacking those items are the pair whose
          // join gives this itemset: {1 2} and {1 3} for {1 2 3}.
          if (drop + 2 >= here.size) lastTwoPresent = false;
          const ReportedItemset& r = reported_[here.source[i]];
          problems_.add(r, "subset missing: " + showItemset(r.items) +
                               " is reported but its subset " + showItemset(subset) + " is not");
        }
      }
      if (lastTwoPresent) ++reportedJoins_;
    }
  }

  void checkLevel(const VerifyCounter& counter, std::size_t k) {
    const VerifyLevel& below = levels_[k - 1];
    const VerifyLevel& here = levels_[k];
    const std::int64_t joinsBefore = reportedJoins_;
    checkSubsets(below, here);
    if (k == 2) {
      const std::vector<std::int64_t> counts = counter.countItemsets(here.items, 2);
      for (std::size_t i = 0; i < here.count(); ++i) {
        compare(reported_[here.source[i]], counts[i]);
      }
      const std::int64_t f = static_cast<std::int64_t>(below.count());
      // f singles have f(f-1)/2 joins, and those reported are taken off: 4 singles with 5 reported
      // pairs leave 6 - 5 = 1 on the border.
      borderChecked_ += f * (f - 1) / 2 - (reportedJoins_ - joinsBefore);
      for (const VerifyCounter::PairCount& pair : counter.frequentPairs(below.items, min_)) {
        const int items[2] = {pair.first, pair.second};
        // A frequent pair that was reported had its support compared above.
        if (!here.contains(items)) missing(items, pair.count);
      }
    } else {
      // The reported k-itemsets and the joins not reported, merged in order.
      std::vector<int> flat;
      std::vector<std::ptrdiff_t> source;  // index into `here`, or -1 for a join
      std::size_t next = 0;
      // Appends the reports that sort before `bound`, or the rest when it is empty. `next` is
      // shared with the join loop, so no report is appended twice.
      const auto takeReportedBelow = [&](std::span<const int> bound) {
        while (next < here.count() &&
               (bound.empty() || std::ranges::lexicographical_compare(here.at(next), bound))) {
          const std::span<const int> items = here.at(next);
          flat.insert(flat.end(), items.begin(), items.end());
          source.push_back(static_cast<std::ptrdiff_t>(next++));
        }
      };
      // Sized first: the joins can be millions on dense data.
      std::size_t joins = 0;
      for (std::size_t i = 0, j; i < below.count(); i = j) {
        for (j = i + 1; j < below.count() && sharePrefix(below.at(i), below.at(j)); ++j) {
        }
        // Itemsets with one prefix lie side by side, and a run of n gives n(n-1)/2 joins: {1 2} {1
        // 3} {1 4} gives 3.
        joins += (j - i) * (j - i - 1) / 2;
      }
      flat.reserve((joins + here.count()) * k);
      source.reserve(joins + here.count());
      std::vector<int> join(k);
      for (std::size_t i = 0; i < below.count(); ++i) {
        const std::span<const int> a = below.at(i);
        for (std::size_t j = i + 1; j < below.count(); ++j) {
          const std::span<const int> b = below.at(j);
          // The level is sorted, so the first differing prefix ends the partners of `a`.
          if (!sharePrefix(a, b)) break;
          std::ranges::copy(a, join.begin());
          // `b` sorts after `a` with the same prefix, so its last item is larger and the join
          // stays ascending: {1 2} and {1 5} give {1 2 5}.
          join[k - 1] = b[k - 2];
          takeReportedBelow(join);
          // A reported join is appended later by takeReportedBelow; adding it here as well would
          // count it twice.
          if (next < here.count() && std::ranges::equal(here.at(next), join)) continue;
          flat.insert(flat.end(), join.begin(), join.end());
          source.push_back(-1);
          ++borderChecked_;
        }
      }
      // Takes the reports that sort after the last join, or the whole level when there was no
      // join.
      takeReportedBelow({});
      const std::vector<std::int64_t> counts = counter.countItemsets(flat, static_cast<int>(k));
      for (std::size_t c = 0; c < source.size(); ++c) {
        if (source[c] >= 0) {
          compare(reported_[here.source[static_cast<std::size_t>(source[c])]], counts[c]);
        } else if (counts[c] >= min_) {
          // Candidate c starts at c * k, in step with source[c]: with k = 3, candidate 2 is
          // flat[6] to flat[8].
          missing(std::span<const int>(flat.data() + c * k, k), counts[c]);
        }
      }
    }
    if (below.count() > 0) lastJoinLevel_ = k;
  }

  CheckReport finish();

  const TransactionList& data_;
  std::int64_t min_;
  std::span<const ReportedItemset> reported_;
  VerifyProblems problems_;
  std::vector<VerifyLevel> levels_;  // levels_[k]: the k-itemsets
  // Stays -1 until the single items are counted.
  std::int64_t transactions_ = -1;
  std::int64_t reportedJoins_ = 0;
  std::int64_t borderChecked_ = 0;
  std::size_t lastJoinLevel_ = 1;
};

CheckReport Checker::finish() {
  CheckReport report;
  report.problems = problems_.count();
  report.pass = report.problems == 0;
  // Moves the lines out of problems_, so this must be the last use of the list.
  report.shown = std::move(problems_.shown());
  std::string perLevel;
  for (std::size_t k = 0; k < levels_.size(); ++k) {
    if (levels_[k].count() == 0) continue;
    perLevel += perLevel.empty() ? " (" : ", ";
    perLevel += k == 0 ? std::string("the empty itemset")
                       : "level " + std::to_string(k) + ": " + std::to_string(levels_[k].count());
  }
  report.summary = showCount(static_cast<std::int64_t>(reported_.size()), "itemset") + perLevel +
                   (perLevel.empty() ? "" : ")") + " at minimum support " + std::to_string(min_);
  // Nothing was counted, so the summary ends before it says what was checked.
  if (transactions_ < 0) return report;
  report.summary += " of " + showCount(transactions_, "transaction") +
                    "; checked: item numbers, duplicates, every support recounted, every subset, "
                    "all " +
                    showCount(data_.numItems, "item") + " and " +
                    showCount(borderChecked_, "unreported join") + " up to level " +
                    std::to_string(lastJoinLevel_) + " counted";
  if (!levels_.empty() && levels_[0].count() > 0) {
    report.summary += ", the empty itemset against the transaction count";
  }
  return report;
}

}  // namespace

CheckReport checkItemsets(const TransactionList& data, std::int64_t minSupport,
                          std::span<const ReportedItemset> reported, const CountSum* sum,
                          int shownLimit) {
  return Checker(data, minSupport, reported, shownLimit).run(sum);
}

std::vector<ReportedItemset> toReported(const FrequentItemsets& result) {
  std::vector<ReportedItemset> reported;
  reported.reserve(result.total());
  for (const FrequentLevel& level : result.levels) {
    if (level.size <= 0) continue;
    const auto size = static_cast<std::size_t>(level.size);
    // Size 0 was skipped above, so the division is sound. Seven items at size 2 hold 3 whole
    // itemsets, so a count of 4 is cut to 3.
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
  std::string text = "FAIL: " + showCount(report.problems, "problem");
  // More problems may be counted than lines kept, for example 12 problems with 5 shown.
  if (report.problems > static_cast<std::int64_t>(report.shown.size())) {
    text += " (the first " + std::to_string(report.shown.size()) + " below)";
  }
  text += "; " + report.summary + "\n";
  for (const std::string& line : report.shown) text += "  " + line + "\n";
  return text;
}
