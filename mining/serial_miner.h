// Level-wise Apriori mining on the calling thread into a result store.
// The miners print nothing and only read the matrix.
#pragma once

#include <vector>

#include "containers/itemset_store.h"
#include "data/transaction_matrix.h"
#include "mining/mining_progress.h"

namespace apriori::mining {

// Mines every itemset whose support reaches minSupport into `result`
// (expected empty): level 1 in ascending item order, each later level in
// ascending lexicographic order.
void mineSerial(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                containers::ItemsetStore& result, MiningProgress* progress = nullptr);

// Level 1: each column is scanned until its count reaches minSupport.
void findFrequentItems(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                       containers::ItemsetStore& result, MiningProgress* progress = nullptr);

// Joins every pair of level k-1 of `source` that shares its first k-2 items
// into a candidate of size k in `target`. No pruning.
void generateCandidates(const containers::ItemsetStore& source, containers::ItemsetStore& target,
                        int k);

// True when items 0 to n-1 of a and b are pairwise equal (always for n <= 0).
bool prefixEqual(const containers::Itemset& a, const containers::Itemset& b, int n);

// Removes from level k of `candidates` every candidate with fewer than
// minSupport supporting transactions; a count stops once it reaches minSupport.
void countSupport(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                  containers::ItemsetStore& candidates, int k, MiningProgress* progress = nullptr);

// Inserts every itemset of the list into the store, in list order.
void promoteLevel(const containers::ItemsetList& list, containers::ItemsetStore& store);

namespace mining_detail {

// The level loop shared by both miners; they differ only in how they count.
template <class FindItems, class CountLevel>
void mineLevels(containers::ItemsetStore& result, FindItems findItems, CountLevel countLevel) {
  containers::ItemsetStore candidates;
  containers::ItemsetList resultsOfThisStep;
  findItems();
  for (int k = 2;; ++k) {
    generateCandidates(result, candidates, k);
    countLevel(candidates, k);
    candidates.getLevel(resultsOfThisStep, k);
    if (resultsOfThisStep.size() == 0) break;
    promoteLevel(resultsOfThisStep, result);
  }
}

// Copies a candidate's items out once, through the range check, so that the
// scan over the transactions reads a plain array.
void loadItems(const containers::Itemset& itemset, std::vector<int>& items);

}  // namespace mining_detail

}  // namespace apriori::mining
