"""frequent_itemsets(): every input kind, targets, sizes, supports as
counts, flat arrays, designs and thread counts, against the brute force."""

import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest
import scipy.sparse

import apriori_bench as ab
from conftest import as_dict, brute_force, closed_of, maximal_of, random_frame

DF = random_frame(81, 60, 7, 0.55)
WANT = brute_force(DF, 0.2)
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def by_position(found):
    names = list(DF.columns)
    return {frozenset(names.index(i) for i in s): v for s, v in found.items()}


def transactions():
    return [[c for c in DF.columns if DF.at[r, c]] for r in range(len(DF))]


def test_every_input_kind_gives_the_same_itemsets(tmp_path):
    values = DF.to_numpy()
    csr = scipy.sparse.csr_matrix(values)
    onehot = tmp_path / "t.csv"
    DF.astype(int).to_csv(onehot, index=False)
    names = tmp_path / "t.txt"
    names.write_text("".join(" ".join(t) + "\n" for t in transactions()))
    numbers = tmp_path / "n.txt"
    numbers.write_text("".join(" ".join(str(DF.columns.get_loc(c)) for c in t) + "\n" for t in transactions()))
    kinds = {
        "frame": (DF, {}, WANT),
        "sparse frame": (DF.astype(pd.SparseDtype(bool, False)), {}, WANT),
        "bool array": (values, {}, by_position(WANT)),
        "fortran array": (np.asfortranarray(values), {}, by_position(WANT)),
        "0/1 int array": (values.astype(np.int32), {}, by_position(WANT)),
        "scipy csr": (csr, {}, by_position(WANT)),
        "csr triple": ((csr.data, csr.indices, csr.indptr), {}, by_position(WANT)),
        "transactions": (transactions(), {}, WANT),
        "onehot file": (str(onehot), {"format": "onehot", "separator": ","}, WANT),
        "names file": (names, {"format": "names"}, WANT),
        "numbers file": (str(numbers), {}, by_position(WANT)),
    }
    for kind, (data, options, want) in kinds.items():
        got = ab.frequent_itemsets(data, 0.2, **options)
        assert as_dict(got) == want, kind
        assert list(got.columns) == ["support", "itemsets", "count"], kind
        assert got.dtypes.to_dict() == {"support": np.float64, "itemsets": object, "count": np.int64}, kind


def test_transactions_of_any_hashable_items():
    data = [[1, "a", (2, 3)], ["a", (2, 3)], [1, "a"], [(2, 3)]]
    got = as_dict(ab.frequent_itemsets(data, 2))
    assert got == {frozenset([1]): 0.5, frozenset(["a"]): 0.75, frozenset([(2, 3)]): 0.75,
                   frozenset([1, "a"]): 0.5, frozenset(["a", (2, 3)]): 0.5}


@pytest.mark.parametrize("target,reference", [("all", lambda f: f), ("closed", closed_of), ("maximal", maximal_of)])
@pytest.mark.parametrize("threads", [1, 3])
def test_targets_on_threads(target, reference, threads):
    got = as_dict(ab.frequent_itemsets(DF, 0.2, target=target, threads=threads))
    assert got == reference(WANT)


@pytest.mark.parametrize("design", ab.design_names())
def test_every_design_mines_the_same(design):
    assert as_dict(ab.frequent_itemsets(DF, 0.2, design=design, threads=2)) == WANT


@pytest.mark.parametrize("min_size,max_size", [(1, 1), (2, 3), (3, None), (1, None)])
def test_size_limits(min_size, max_size):
    got = as_dict(ab.frequent_itemsets(DF, 0.2, min_size=min_size, max_size=max_size))
    assert got == {s: v for s, v in WANT.items() if len(s) >= min_size and (max_size is None or len(s) <= max_size)}


def test_support_as_a_count_and_as_a_fraction_on_a_whole_number():
    # 12 of 60 rows: 0.2 exactly, and the count 12, keep the same itemsets.
    assert as_dict(ab.frequent_itemsets(DF, 12)) == WANT
    assert as_dict(ab.frequent_itemsets(DF, 13)) == {s: v for s, v in WANT.items() if v * 60 >= 13}


def test_count_only_and_arrays():
    counts = ab.frequent_itemsets(DF, 0.2, count_only=True)
    sizes = {}
    for s in WANT:
        sizes[len(s)] = sizes.get(len(s), 0) + 1
    assert counts == sizes
    arrays = ab.frequent_itemsets(DF, 0.2, as_arrays=True)
    assert arrays.offsets.dtype == np.int64 and arrays.items.dtype == np.int32 and arrays.counts.dtype == np.int64
    assert arrays.transactions == 60 and len(arrays.offsets) == len(arrays.counts) + 1
    got = {}
    for i in range(len(arrays.counts)):
        ids = arrays.items[arrays.offsets[i]:arrays.offsets[i + 1]]
        assert list(ids) == sorted(ids)
        got[frozenset(arrays.labels[j] for j in ids)] = arrays.counts[i] / 60
    assert got == WANT
    assert as_dict(arrays.frame()) == WANT


def test_chess_sample_on_threads_matches_its_known_count():
    path = os.path.join(REPO, "data", "samples", "chess.dat")
    counts = [ab.frequent_itemsets(path, 0.5, count_only=True, threads=t) for t in (1, 4)]
    assert counts[0] == counts[1]
    assert sum(counts[0].values()) == 1272932


def test_the_frame_memory_is_read_where_it_lies():
    # A bool frame of one block hands the miners its own memory: no copy is made.
    values = DF.to_numpy(copy=False)
    from apriori_bench._input import from_frame
    rows = from_frame(DF)
    assert rows.dense is not None and np.shares_memory(rows.dense, values)
