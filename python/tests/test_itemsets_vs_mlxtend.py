"""apriori, fpgrowth and fpmax against mlxtend 0.25 and the brute force, on
a table of random frames and on every input form mlxtend takes."""

import numpy as np
import pandas as pd
import pytest
from mlxtend.frequent_patterns import apriori as ml_apriori
from mlxtend.frequent_patterns import fpgrowth as ml_fpgrowth
from mlxtend.frequent_patterns import fpmax as ml_fpmax

import apriori_bench as ab
from conftest import as_dict, brute_force, maximal_of, random_frame

PAIRS = [(ab.apriori, ml_apriori), (ab.fpgrowth, ml_fpgrowth)]


@pytest.mark.parametrize("ours,theirs", PAIRS, ids=["apriori", "fpgrowth"])
def test_frequent_itemsets_equal_mlxtend_and_brute_force(case, ours, theirs):
    df, min_support, max_len = case
    got = ours(df, min_support, use_colnames=True, max_len=max_len)
    want = theirs(df, min_support, use_colnames=True, max_len=max_len)
    assert as_dict(got) == as_dict(want)
    assert as_dict(got) == brute_force(df, min_support, max_len)
    assert list(got.columns) == list(want.columns)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def test_fpmax_equals_mlxtend_and_brute_force(case):
    df, min_support, max_len = case
    got = as_dict(ab.fpmax(df, min_support, use_colnames=True, max_len=max_len))
    reference = brute_force(df, min_support)
    want = {s: v for s, v in maximal_of(reference).items() if max_len is None or len(s) <= max_len}
    assert got == want
    theirs = as_dict(ml_fpmax(df, min_support, use_colnames=True, max_len=max_len))
    if max_len is None:
        assert got == theirs
    else:
        # mlxtend's fpmax with max_len stops its search at that depth and can
        # then return non-maximal itemsets besides the maximal ones; it never
        # misses one.
        assert set(got) <= set(theirs)
        assert all(any(s < t for t in reference) for s in set(theirs) - set(got))


def test_fpmax_max_len_mlxtend_returns_non_maximal_itemsets():
    # A frame (found by a search over random ones) where mlxtend's fpmax with
    # max_len returns an itemset that has a frequent superset.
    df = random_frame(0, 27, 6, 0.55, names=False)
    for seed in range(400):
        df = random_frame(seed, 21, 4, 0.5, names=False)
        if set(ml_fpmax(df, 0.1, max_len=2)["itemsets"]) != set(ab.fpmax(df, 0.1, max_len=2)["itemsets"]):
            break
    else:
        pytest.skip("no frame shows the difference")
    ours = set(ab.fpmax(df, 0.1, max_len=2)["itemsets"])
    reference = brute_force(df, 0.1)
    assert all(not any(s < t for t in reference) for s in ours)


@pytest.mark.parametrize("func,theirs", PAIRS + [(ab.fpmax, ml_fpmax)], ids=["apriori", "fpgrowth", "fpmax"])
def test_column_positions_without_use_colnames(func, theirs):
    df = random_frame(21, 40, 6, 0.5)
    got = func(df, 0.2)
    assert as_dict(got) == as_dict(theirs(df, 0.2))
    assert all(isinstance(i, int) for s in got["itemsets"] for i in s)


@pytest.mark.parametrize("func,theirs", PAIRS + [(ab.fpmax, ml_fpmax)], ids=["apriori", "fpgrowth", "fpmax"])
@pytest.mark.parametrize("form", ["int01", "uint8", "float01", "object", "sparse", "sparse_int_names"])
def test_every_form_mlxtend_takes(func, theirs, form):
    df = random_frame(22, 50, 7, 0.5)
    if form == "int01":
        df = df.astype(np.int64)
    elif form == "uint8":
        df = df.astype(np.uint8)
    elif form == "float01":
        df = df.astype(float)
    elif form == "object":
        df = df.astype(object)
    elif form == "sparse":
        df = df.astype(pd.SparseDtype(bool, False))
    elif form == "sparse_int_names":
        df.columns = range(df.shape[1])
        df = df.astype(pd.SparseDtype(int, 0))
    got = func(df, 0.2, use_colnames=True)
    want = theirs(df, 0.2, use_colnames=True)
    assert as_dict(got) == as_dict(want)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


@pytest.mark.parametrize("func,theirs", PAIRS + [(ab.fpmax, ml_fpmax)], ids=["apriori", "fpgrowth", "fpmax"])
@pytest.mark.parametrize("shape,min_support", [((20, 5), 1.0), ((0, 3), 0.5), ((0, 0), 0.5)])
def test_empty_results_have_mlxtend_columns_and_dtypes(func, theirs, shape, min_support):
    df = random_frame(23, shape[0], shape[1], 0.3) if shape[0] else pd.DataFrame(
        np.zeros(shape, dtype=bool), columns=[f"c{i}" for i in range(shape[1])])
    got = func(df, min_support)
    want = theirs(df, min_support)
    assert len(got) == len(want) == 0
    assert list(got.columns) == list(want.columns)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()


def nan_frame(seed, rows, cols, density, missing):
    rng = np.random.default_rng(seed)
    values = (rng.random((rows, cols)) < density).astype(float)
    values[rng.random((rows, cols)) < missing] = np.nan
    return pd.DataFrame(values, columns=[f"c{i}" for i in range(cols)])


@pytest.mark.parametrize("seed,rows,cols,density,missing,min_support", [
    (31, 30, 5, 0.6, 0.1, 0.3),
    (32, 40, 6, 0.5, 0.2, 0.2),
    (33, 12, 4, 0.8, 0.3, 0.5),
    (34, 25, 6, 0.7, 0.05, 0.4),
])
@pytest.mark.parametrize("ours,theirs", [(ab.fpgrowth, ml_fpgrowth), (ab.fpmax, ml_fpmax)], ids=["fpgrowth", "fpmax"])
def test_missing_entries_with_null_values(seed, rows, cols, density, missing, min_support, ours, theirs):
    df = nan_frame(seed, rows, cols, density, missing)
    got = ours(df, min_support, null_values=True, use_colnames=True)
    want = theirs(df, min_support, null_values=True, use_colnames=True)
    assert as_dict(got) == as_dict(want)
    assert got.dtypes.to_dict() == want.dtypes.to_dict()
