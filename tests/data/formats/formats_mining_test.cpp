// The ids the readers give do not change what is mined: a named file and a
// copy with its names renamed and its lines and items shuffled give the same
// itemsets as names, through every design; one basket list written in each
// format reads to the very same transactions and labels; and numbers read as
// names give the same itemsets as numbers read as numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/formats/transaction_formats.h"
#include "mining/collect.h"
#include "mining/designs/design.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;

using Baskets = std::vector<std::vector<std::string>>;
// An itemset as the sorted names of its items, with its support.
using NamedResult = std::set<std::pair<std::vector<std::string>, std::int64_t>>;

NamedResult byName(const FrequentItemsets& result, const ItemLabels& labels,
                   const std::map<std::string, std::string>& rename = {}) {
  NamedResult named;
  for (const FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      std::vector<std::string> names;
      for (const int item : level.itemset(i)) {
        std::string name(labels.label(item));
        if (const auto it = rename.find(name); it != rename.end()) name = it->second;
        names.push_back(std::move(name));
      }
      std::sort(names.begin(), names.end());
      named.emplace(std::move(names), level.supports[i]);
    }
  }
  return named;
}

// Shop-like baskets over `vocabulary`, some items repeated within a basket.
Baskets randomBaskets(std::mt19937& random, const std::vector<std::string>& vocabulary, int count) {
  Baskets baskets;
  std::geometric_distribution<int> popular(0.15);
  for (int t = 0; t < count; ++t) {
    std::vector<std::string>& basket = baskets.emplace_back();
    const int size = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < size; ++i) {
      const int pick = std::min(popular(random), static_cast<int>(vocabulary.size()) - 1);
      basket.push_back(vocabulary[static_cast<std::size_t>(pick)]);
    }
  }
  return baskets;
}

std::string asNames(const Baskets& baskets, const char* separator, const char* lineEnd) {
  std::string text;
  for (const auto& basket : baskets) {
    for (std::size_t i = 0; i < basket.size(); ++i) text += (i > 0 ? separator : "") + basket[i];
    text += lineEnd;
  }
  return text;
}

LoadedTransactions load(const std::string& text, const FormatOptions& options) {
  LoadedTransactions loaded = formats::parseTransactions(text, "t.txt", options);
  EXPECT_TRUE(loaded.ok()) << loaded.error;
  return loaded;
}

const std::vector<std::string> kVocabulary = {
    "milk",  "bread",       "eggs",    "butter", "cheese", "apples", "bananas", "coffee",
    "tea",   "sugar",       "yogurt",  "pasta",  "tomato", "onions", "rice",    "chicken",
    "beer",  "chips",       "diapers", "cereal", "jam",    "honey",  "salt",    "pepper",
    "flour", "caf\xC3\xA9", "10",      "9",      "Z-last", "a+b"};

TEST(IdsDoNotChangeTheResult, RenamedAndShuffledCopiesMineTheSameNamesWithEveryDesign) {
  std::mt19937 random(2024);
  const Baskets baskets = randomBaskets(random, kVocabulary, 240);
  // Each name becomes another whose byte order differs from the original's.
  std::vector<std::string> shuffled = kVocabulary;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::map<std::string, std::string> toCopy;
  std::map<std::string, std::string> back;
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
    toCopy[kVocabulary[i]] = "n" + shuffled[i];
    back["n" + shuffled[i]] = kVocabulary[i];
  }
  Baskets copy = baskets;
  std::shuffle(copy.begin(), copy.end(), random);
  for (auto& basket : copy) {
    std::shuffle(basket.begin(), basket.end(), random);
    for (std::string& name : basket) name = toCopy[name];
  }
  const LoadedTransactions original = load(asNames(baskets, " ", "\n"), {Format::names, 0, false});
  const LoadedTransactions renamed = load(asNames(copy, "\t", "\r\n"), {Format::names, 0, false});
  // The same name has another id in the copy, so the test sees a renumbering.
  int moved = 0;
  for (int i = 0; i < original.labels.size(); ++i) {
    const std::string name(original.labels.label(i));
    moved += renamed.labels.find(toCopy[name]) != i ? 1 : 0;
  }
  EXPECT_GT(moved, 10);
  for (const Design& design : allDesigns()) {
    for (const std::int64_t support : {8, 20}) {
      MineParams params;
      params.minSupport = support;
      params.threads = 2;
      const NamedResult expected =
          byName(mineToResult(design, original.list, params), original.labels);
      const NamedResult got =
          byName(mineToResult(design, renamed.list, params), renamed.labels, back);
      EXPECT_GT(expected.size(), 30u);
      EXPECT_EQ(got, expected) << design.name << " at support " << support;
    }
  }
}

TEST(OneBasketListInEveryFormat, ReadsToTheSameTransactionsAndLabels) {
  std::mt19937 random(99);
  Baskets baskets = randomBaskets(random, kVocabulary, 120);
  // A onehot header names every item, used or not: here every item is used.
  baskets.push_back(kVocabulary);
  const LoadedTransactions names = load(asNames(baskets, " ", "\n"), {Format::names, 0, false});
  const LoadedTransactions separated =
      load(asNames(baskets, " , ", "\r"), {Format::names, ',', false});

  // The header in vocabulary order, which is not the byte order of the names.
  std::string onehot;
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
    if (i > 0) onehot += ',';
    onehot += '"' + kVocabulary[i] + '"';
  }
  onehot += "\r\n";
  for (const auto& basket : baskets) {
    for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
      const bool has = std::find(basket.begin(), basket.end(), kVocabulary[i]) != basket.end();
      onehot += std::string(i > 0 ? "," : "") + (has ? (random() % 2 ? "1" : "TRUE") : "");
    }
    onehot += "\r\n";
  }

  // Each transaction's first pair in order, then every other pair shuffled.
  std::vector<std::string> rest;
  std::string tidItem = "tid item\n";
  for (std::size_t t = 0; t < baskets.size(); ++t) {
    const std::string tid = std::string("T").append(std::to_string(t));
    tidItem += tid;
    tidItem += '\t' + baskets[t][0] + '\n';
    for (std::size_t i = 1; i < baskets[t].size(); ++i) rest.push_back(tid + " " + baskets[t][i]);
  }
  std::shuffle(rest.begin(), rest.end(), random);
  for (const std::string& pair : rest) tidItem += pair + "\n";

  const LoadedTransactions table = load(onehot, {Format::onehot, 0, false});
  const LoadedTransactions pairs = load(tidItem, {Format::tidItem, 0, true});
  for (const LoadedTransactions* other : {&separated, &table, &pairs}) {
    EXPECT_EQ(other->list.items, names.list.items);
    EXPECT_EQ(other->list.offsets, names.list.offsets);
    EXPECT_EQ(other->list.numItems, names.list.numItems);
    ASSERT_EQ(other->labels.size(), names.labels.size());
    for (int i = 0; i < names.labels.size(); ++i) {
      EXPECT_EQ(other->labels.label(i), names.labels.label(i));
    }
  }
}

TEST(NumbersAsNames, MineTheSameItemsets) {
  std::mt19937 random(5);
  std::vector<std::string> numbers;
  for (int i = 0; i < 25; ++i) {
    numbers.push_back(std::to_string(i % 3 == 0 ? 2147483647 - i * 1000003 : i * 7));
  }
  const std::string text = asNames(randomBaskets(random, numbers, 200), " ", "\n");
  const LoadedTransactions asNumbers = load(text, {Format::numbers, 0, false});
  const LoadedTransactions asNamed = load(text, {Format::names, 0, false});
  MineParams params;
  params.minSupport = 6;
  const Design& design = *findDesign("vertical");
  const NamedResult expected =
      byName(mineToResult(design, asNumbers.list, params), asNumbers.labels);
  EXPECT_GT(expected.size(), 30u);
  EXPECT_EQ(byName(mineToResult(design, asNamed.list, params), asNamed.labels), expected);
}

}  // namespace
