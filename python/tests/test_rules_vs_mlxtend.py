"""association_rules against mlxtend 0.25 (every measure as the metric, at
thresholds that cut through them), and rules() against association_rules."""

import itertools
import math

import numpy as np
import pandas as pd
import pytest
from mlxtend.frequent_patterns import apriori as ml_apriori
from mlxtend.frequent_patterns import association_rules as ml_rules
from mlxtend.frequent_patterns import fpgrowth as ml_fpgrowth

import apriori_bench as ab
from conftest import random_frame, rules_dict
from test_itemsets_vs_mlxtend import nan_frame

THRESHOLDS = {
    "antecedent support": 0.3, "consequent support": 0.3, "support": 0.2, "confidence": 0.6,
    "lift": 1.0, "representativity": 1.0, "leverage": 0.0, "conviction": 1.1, "zhangs_metric": 0.0,
    "jaccard": 0.3, "certainty": 0.1, "kulczynski": 0.5,
}


@pytest.fixture(scope="module")
def itemsets():
    df = random_frame(41, 60, 7, 0.6)
    return df, ml_apriori(df, 0.15, use_colnames=True)


@pytest.mark.parametrize("metric", ab.METRICS)
def test_every_metric_as_threshold_equals_mlxtend(itemsets, metric):
    df, frequent = itemsets
    got = ab.association_rules(frequent, len(df), metric=metric, min_threshold=THRESHOLDS[metric])
    want = ml_rules(frequent, len(df), metric=metric, min_threshold=THRESHOLDS[metric])
    assert len(want) > 0
    assert rules_dict(got) == rules_dict(want)
    assert list(got.columns) == list(want.columns)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def brute_rules(df, min_support, min_confidence):
    """Every rule by definition: confidence supp(XY) / supp(X) over every split."""
    values = df.to_numpy().astype(bool)
    n, m = values.shape
    support = {}
    for k in range(1, m + 1):
        for combo in itertools.combinations(range(m), k):
            count = values[:, list(combo)].all(axis=1).sum()
            if count / n >= min_support:
                support[frozenset(df.columns[list(combo)])] = count / n
    found = {}
    for z, s in support.items():
        for k in range(1, len(z)):
            for x in itertools.combinations(sorted(z), k):
                x = frozenset(x)
                if (s * n) / (support[x] * n) >= min_confidence:
                    found[(x, z - x)] = s
    return found


@pytest.mark.parametrize("seed,rows,cols,density,min_support,min_confidence", [
    (51, 40, 6, 0.6, 0.2, 0.5),
    (52, 30, 7, 0.8, 0.4, 0.9),
    (53, 50, 5, 0.5, 0.1, 0.0),
    (54, 20, 6, 0.9, 0.5, 1.0),
])
def test_confidence_rules_equal_mlxtend_and_brute_force(seed, rows, cols, density, min_support, min_confidence):
    df = random_frame(seed, rows, cols, density)
    frequent = ab.fpgrowth(df, min_support, use_colnames=True)
    got = ab.association_rules(frequent, len(df), min_threshold=min_confidence)
    want = ml_rules(ml_fpgrowth(df, min_support, use_colnames=True), len(df), min_threshold=min_confidence)
    assert rules_dict(got) == rules_dict(want)
    assert dict(zip(zip(got.antecedents, got.consequents), got.support)) == brute_rules(df, min_support, min_confidence)


def test_infinite_conviction_and_zero_denominators():
    # b is in every row where a is (confidence 1: conviction inf), c is in
    # every row (1 - sC = 0: certainty 0), so is d with c.
    df = pd.DataFrame({"a": [1, 1, 0, 0, 1, 0], "b": [1, 1, 1, 0, 1, 0], "c": [1] * 6, "d": [1] * 6}).astype(bool)
    frequent = ab.apriori(df, 0.1, use_colnames=True)
    got = ab.association_rules(frequent, len(df), metric="confidence", min_threshold=0.0)
    want = ml_rules(ml_apriori(df, 0.1, use_colnames=True), len(df), metric="confidence", min_threshold=0.0)
    assert rules_dict(got) == rules_dict(want)
    row = got[(got.antecedents == frozenset("a")) & (got.consequents == frozenset("b"))].iloc[0]
    assert math.isinf(row["conviction"]) and row["conviction"] > 0
    row = got[(got.antecedents == frozenset("a")) & (got.consequents == frozenset("c"))].iloc[0]
    assert row["certainty"] == 0 and row["zhangs_metric"] == 0
    assert np.isinf(got["conviction"]).sum() == np.isinf(want["conviction"]).sum() > 0


def test_support_only_needs_no_subsets_and_fills_nan():
    df = random_frame(55, 40, 6, 0.6)
    frequent = ml_apriori(df, 0.2, use_colnames=True)
    partial = frequent[frequent["itemsets"].map(len) >= 2].reset_index(drop=True)
    got = ab.association_rules(partial, len(df), support_only=True, min_threshold=0.25)
    want = ml_rules(partial, len(df), support_only=True, min_threshold=0.25)
    assert len(want) > 0
    assert rules_dict(got) == rules_dict(want)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def test_missing_subset_is_a_key_error_naming_it():
    df = random_frame(56, 40, 6, 0.6)
    frequent = ab.apriori(df, 0.2, use_colnames=True)
    partial = frequent[frequent["itemsets"].map(len) >= 2]
    with pytest.raises(KeyError, match="frozenset"):
        ml_rules(partial, len(df))
    with pytest.raises(KeyError, match="not among the itemsets"):
        ab.association_rules(partial, len(df))


@pytest.mark.parametrize("return_metrics", [["lift"], ["conviction", "support", "jaccard"], []])
def test_return_metrics_choose_and_order_the_columns(itemsets, return_metrics):
    df, frequent = itemsets
    got = ab.association_rules(frequent, len(df), min_threshold=0.5, return_metrics=return_metrics)
    want = ml_rules(frequent, len(df), min_threshold=0.5, return_metrics=return_metrics)
    assert list(got.columns) == list(want.columns) == ["antecedents", "consequents"] + return_metrics
    assert rules_dict(got) == rules_dict(want)


def test_no_rule_gives_mlxtend_empty_frame(itemsets):
    df, frequent = itemsets
    got = ab.association_rules(frequent, len(df), metric="lift", min_threshold=1e9)
    want = ml_rules(frequent, len(df), metric="lift", min_threshold=1e9)
    assert len(got) == len(want) == 0
    assert list(got.columns) == list(want.columns)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def test_itemsets_from_mlxtend_without_colnames(itemsets):
    df, _ = itemsets
    frequent = ml_apriori(df, 0.2)  # frozensets of numpy integers
    got = ab.association_rules(frequent, len(df), metric="lift", min_threshold=0.9)
    want = ml_rules(frequent, len(df), metric="lift", min_threshold=0.9)
    assert rules_dict(got) == rules_dict(want)


@pytest.mark.parametrize("seed,metric,threshold", [(61, "confidence", 0.5), (62, "lift", 1.0), (63, "kulczynski", 0.4)])
def test_rules_with_missing_entries_equal_mlxtend(seed, metric, threshold):
    df = nan_frame(seed, 24, 5, 0.6, 0.15)
    frequent = ml_fpgrowth(df, 0.2, null_values=True, use_colnames=True)
    assert as_frozen(ab.fpgrowth(df, 0.2, null_values=True, use_colnames=True)) == as_frozen(frequent)
    got = ab.association_rules(frequent, len(df), df_orig=df, null_values=True, metric=metric, min_threshold=threshold)
    want = ml_rules(frequent, len(df), df_orig=df, null_values=True, metric=metric, min_threshold=threshold)
    assert len(want) > 0
    assert rules_dict(got) == rules_dict(want)


def as_frozen(frame):
    return dict(zip(frame.itemsets, frame.support))


@pytest.mark.parametrize("metric,threshold", [("confidence", 0.7), ("lift", 1.05), ("conviction", 1.2), ("support", 0.3)])
def test_own_rules_equal_association_rules_of_own_itemsets(metric, threshold):
    df = random_frame(71, 80, 8, 0.6)
    got = ab.rules(df, 0.2, metric=metric, min_threshold=threshold)
    want = ml_rules(ml_apriori(df, 0.2, use_colnames=True), len(df), metric=metric, min_threshold=threshold)
    assert len(want) > 0
    assert rules_dict(got) == rules_dict(want)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def test_item_constraints_keep_exactly_the_rules_within_them():
    df = random_frame(72, 80, 7, 0.7)
    every = ab.rules(df, 0.2, min_threshold=0.5)
    left, right = {"item0", "item1", "item2", "item3"}, {"item3", "item4", "item5"}
    got = ab.rules(df, 0.2, min_threshold=0.5, antecedent_items=left, consequent_items=right)
    want = every[every.antecedents.map(lambda s: s <= left) & every.consequents.map(lambda s: s <= right)]
    assert len(want) > 0 and len(want) < len(every)
    assert rules_dict(got) == rules_dict(want)
    with pytest.raises(ValueError, match="nonesuch"):
        ab.rules(df, 0.2, antecedent_items=["nonesuch"])


def test_rule_arrays_hold_the_same_rules_as_the_frame():
    df = random_frame(73, 60, 7, 0.6)
    frame = ab.rules(df, 0.2, metric="lift", min_threshold=1.0)
    arrays = ab.rules(df, 0.2, metric="lift", min_threshold=1.0, as_arrays=True)
    labels = arrays.labels
    seen = {}
    for i in range(len(arrays.support_count)):
        x = frozenset(labels[j] for j in arrays.antecedent_items[arrays.antecedent_offsets[i]:arrays.antecedent_offsets[i + 1]])
        y = frozenset(labels[j] for j in arrays.consequent_items[arrays.consequent_offsets[i]:arrays.consequent_offsets[i + 1]])
        seen[(x, y)] = (arrays.support_count[i] / len(df), arrays.antecedent_count[i] / len(df),
                        arrays.measures["lift"][i])
    want = {(r.antecedents, r.consequents): (r.support, r["antecedent support"], r.lift) for _, r in frame.iterrows()}
    assert seen == want
    assert set(arrays.measures) == set(ab.METRICS)
