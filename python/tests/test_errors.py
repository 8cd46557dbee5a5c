"""Bad input: ValueError or TypeError naming the column or value, never a
crash; the same exception types as mlxtend's for its functions."""

import numpy as np
import pandas as pd
import pytest
from mlxtend.frequent_patterns import apriori as ml_apriori
from mlxtend.frequent_patterns import association_rules as ml_rules
from mlxtend.frequent_patterns import fpgrowth as ml_fpgrowth

import apriori_bench as ab
from conftest import random_frame

GOOD = random_frame(91, 10, 3, 0.5)

FRAMES = {
    "a number other than 0/1": (pd.DataFrame({"milk": [1, 2, 0]}), ValueError, r"'milk'.*2"),
    "a fraction": (pd.DataFrame({"milk": [0.5, 1.0, 0.0]}), ValueError, r"'milk'.*0\.5"),
    "a string": (pd.DataFrame({"milk": ["x", "y", "x"]}), ValueError, r"'milk'.*'x'|'milk'"),
    "NaN": (pd.DataFrame({"milk": [1.0, np.nan, 0.0], "eggs": [1.0, 0.0, 1.0]}), ValueError, r"'milk'.*NaN"),
    "a sparse frame numbered from 1": (
        pd.DataFrame({1: [True, False], 2: [False, True]}).astype(pd.SparseDtype(bool, False)), ValueError, "from 0"),
}


@pytest.mark.parametrize("name", FRAMES)
@pytest.mark.parametrize("ours,theirs", [(ab.apriori, ml_apriori), (ab.fpgrowth, ml_fpgrowth)], ids=["apriori", "fpgrowth"])
def test_bad_frames_raise_what_mlxtend_raises(name, ours, theirs):
    frame, error, message = FRAMES[name]
    with pytest.raises(error):
        theirs(frame, 0.5)
    with pytest.raises(error, match=message):
        ours(frame, 0.5)


@pytest.mark.parametrize("min_support", [0, 0.0, -0.1, 1.5, 2])
def test_support_outside_zero_one(min_support):
    with pytest.raises(ValueError):
        ml_apriori(GOOD, min_support)
    for func in (ab.apriori, ab.fpgrowth, ab.fpmax):
        with pytest.raises(ValueError, match="min_support"):
            func(GOOD, min_support)


@pytest.mark.parametrize("support,error,message", [
    (0, ValueError, "at least 1"), (-3, ValueError, "at least 1"), (0.0, ValueError, r"\(0, 1\]"),
    (1.5, ValueError, r"\(0, 1\]"), (float("nan"), ValueError, r"\(0, 1\]"), ("10%", TypeError, "str"),
    (True, TypeError, "bool"), (None, TypeError, "NoneType"),
])
def test_own_support_rules(support, error, message):
    with pytest.raises(error, match=message):
        ab.frequent_itemsets(GOOD, support)


@pytest.mark.parametrize("data,error,message", [
    (pd.DataFrame(), ValueError, "empty"),
    (pd.DataFrame({"a": pd.Series([], dtype=bool)}), ValueError, "empty"),
    (pd.DataFrame({"milk": ["x", "y"]}), TypeError, "'milk'"),
    (pd.DataFrame({"milk": [1, 3]}), ValueError, r"'milk'.*3"),
    (pd.DataFrame({"milk": [1.0, np.nan]}), ValueError, r"'milk'.*NaN"),
    (np.array([[1, 2], [0, 1]]), ValueError, "2 at row 0, column 1"),
    (np.array([1, 0, 1]), ValueError, "two-dimensional"),
    (np.array([["a"]]), TypeError, "<U1"),
    (np.array([[np.nan, 1.0]]), ValueError, "NaN"),
    ((np.array([1, 1]), np.array([0, -1]), np.array([0, 1, 2])), ValueError, "negative"),
    ((np.array([1, 5]), np.array([0, 1]), np.array([0, 1, 2])), ValueError, "5"),
    ((np.array([1, 1]), np.array([0, 1]), np.array([0, 3, 2])), ValueError, "indptr"),
    ([["a", "b"], "ab"], TypeError, "'ab'"),
    ([["a", ["unhashable"]]], TypeError, "not hashable"),
    ([1, 2], TypeError, "not a collection"),
    ([], ValueError, "no transactions"),
    (42, TypeError, "int"),
    ("/nonexistent/file.txt", ValueError, "nonexistent"),
])
def test_own_bad_inputs(data, error, message):
    with pytest.raises(error, match=message):
        ab.frequent_itemsets(data, 1)


def test_bad_file_lines_and_formats(tmp_path):
    path = tmp_path / "t.txt"
    path.write_text("1 2 3\nmilk 2\n")
    with pytest.raises(ValueError, match=r"t\.txt:2:1: 'milk' is not an item number"):
        ab.frequent_itemsets(str(path), 1)
    with pytest.raises(ValueError, match="format"):
        ab.frequent_itemsets(str(path), 1, format="xml")
    with pytest.raises(TypeError, match="file path"):
        ab.frequent_itemsets(GOOD, 1, format="names")


@pytest.mark.parametrize("options,error,message", [
    ({"target": "open"}, ValueError, "target"), ({"design": "nonesuch"}, ValueError, "eclat"),
    ({"threads": 0}, ValueError, "threads"), ({"threads": 100000}, ValueError, "thread"),
    ({"min_size": 0}, ValueError, "min_size"), ({"max_size": 1, "min_size": 2}, ValueError, "below"),
    ({"target": "maximal", "design": "serial"}, ValueError, "closed and maximal"),
])
def test_own_bad_options(options, error, message):
    with pytest.raises(error, match=message):
        ab.frequent_itemsets(GOOD, 1, **options)


def test_rule_errors_are_mlxtend_types():
    frequent = ab.apriori(GOOD, 0.2)
    cases = [
        (dict(df=frequent, metric="nonesuch"), ValueError),
        (dict(df=frequent.iloc[:0]), ValueError),
        (dict(df=frequent[["support"]]), ValueError),
        (dict(df=frequent, null_values=True), TypeError),
        (dict(df=frequent, null_values=True, df_orig=GOOD), TypeError),
    ]
    for kwargs, error in cases:
        with pytest.raises(error):
            ml_rules(**kwargs)
        with pytest.raises(error):
            ab.association_rules(**kwargs)
    with pytest.raises(ValueError, match="metric"):
        ab.rules(GOOD, 0.2, metric="nonesuch")
