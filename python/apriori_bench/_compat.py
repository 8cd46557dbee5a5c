"""Drop-in replacements for mlxtend.frequent_patterns' apriori, fpgrowth and
fpmax: the same arguments, the same frames (row order aside), the same
exception types, mined by the project's miners.

mlxtend's own rules, followed here: an itemset is frequent when its count
divided by the number of rows is at least min_support (in floating point);
fpgrowth and fpmax also drop the itemsets of two items or more whose count
is below ceil(min_support * rows) unless the rows form a single chain, which
differs only where that product lands a hair above a whole number; with
null_values, a missing entry counts as present while mining and each
itemset's support is then the rows where all its items are 1 over the rows
where none is missing.
"""

from __future__ import annotations

import math
import os
from typing import Optional

import numpy as np
import pandas as pd

from ._input import Rows, frame_values, from_frame
from ._mine import default_threads, empty_arrays, frozensets, itemsets_frame, mine_rows, no_gc
from ._support import check_fraction, count_for_fraction


def _empty(itemsets_dtype) -> pd.DataFrame:
    return pd.DataFrame({"support": pd.Series([], dtype=np.float64),
                         "itemsets": pd.Series([], dtype=itemsets_dtype)})


def _check_sparse_columns(df: pd.DataFrame) -> None:
    if hasattr(df, "sparse") and df.size:
        first = df.columns[0]
        if not isinstance(first, str) and first != 0:
            raise ValueError(
                "a sparse frame with integer column names must number its columns from 0 (or use "
                f"string names, e.g. df.columns = [str(c) for c in df.columns]); the first is {first!r}"
            )


def _labels(df: pd.DataFrame, use_colnames: bool):
    return list(df.columns) if use_colnames else list(range(df.shape[1]))


def _max_len(max_len) -> int:
    return 0 if not max_len else int(max_len)


def _is_chain(present: np.ndarray) -> bool:
    """True when the non-empty rows, smallest first, each lie within the next
    (an FP-tree of them is one path)."""
    rows = np.unique(present[present.any(axis=1)], axis=0)
    if len(rows) <= 1:
        return True
    rows = rows[np.argsort(rows.sum(axis=1), kind="stable")]
    return not (rows[:-1] & ~rows[1:]).any()


def _join(parts):
    offsets = [np.zeros(1, dtype=np.int64)]
    items, counts, base = [], [], 0
    for off, it, cnt in parts:
        offsets.append(off[1:] + base)
        items.append(it)
        counts.append(cnt)
        base += len(it)
    return (np.concatenate(offsets), np.concatenate(items).astype(np.int32),
            np.concatenate(counts).astype(np.int64))


def _keep(arrays, keep: np.ndarray):
    off, it, cnt = arrays
    sizes = np.diff(off)
    cell = np.repeat(keep, sizes)
    return np.concatenate(([0], np.cumsum(sizes[keep]))).astype(np.int64), it[cell], cnt[keep]


def _singles(rows: Rows, ids: np.ndarray, counts: np.ndarray):
    return (np.arange(len(ids) + 1, dtype=np.int64), ids.astype(np.int32), counts.astype(np.int64))


def _fp_mine(rows: Rows, low: int, high: int, maximal: bool, max_len: int, threads: int,
             chain: Optional[bool] = None, singles: Optional[np.ndarray] = None):
    """The itemsets mlxtend's FP-tree search yields: single items from
    `singles` (ids; by default those occurring in `low` rows), larger ones of
    at least `high` rows unless the rows form one chain (then every subset)."""
    present = None
    if singles is None and high == low:
        return mine_rows(rows, low, "maximal" if maximal else "all", 1, max_len, threads)
    present = rows.matrix()
    counts = present.sum(axis=0)
    if singles is None:
        singles = np.flatnonzero(counts >= low)
    keep = np.zeros(present.shape[1], dtype=bool)
    keep[singles] = True
    present = present & keep
    rows = Rows(rows.labels, rows.transactions, dense=present)
    if chain is None:
        chain = _is_chain(present)
    if chain:
        return mine_rows(rows, 1, "maximal" if maximal else "all", 1, max_len, threads)
    mined = mine_rows(rows, high, "maximal" if maximal else "all", 1, max_len, threads)
    lone = singles[counts[singles] < high]
    if len(lone) == 0:
        return mined
    return _join([mined, _singles(rows, lone, counts[lone])])


def _frame(arrays, labels, n: int, empty_dtype) -> pd.DataFrame:
    offsets, items, counts = arrays
    if len(counts) == 0:
        return _empty(empty_dtype)
    return itemsets_frame(offsets, items, counts, labels, n)


def apriori(df: pd.DataFrame, min_support: float = 0.5, use_colnames: bool = False,
            max_len: Optional[int] = None, verbose: int = 0, low_memory: bool = False,
            n_jobs: int = 1) -> pd.DataFrame:
    """mlxtend's ``apriori``: every itemset whose support (a fraction) is at
    least ``min_support``, of at most ``max_len`` items, as a frame of
    ``support`` and ``itemsets`` (frozensets of column positions, or of column
    names with ``use_colnames``). ``verbose`` and ``low_memory`` change
    nothing; ``n_jobs`` is the number of threads (-1: every core)."""
    check_fraction(min_support)
    if df.size == 0:
        return _empty(object)
    _check_sparse_columns(df)
    rows = from_frame(df)
    limit = _max_len(max_len)
    if limit < 0:
        limit = 1  # mlxtend's loop stops after the single items
    threads = 1 if n_jobs == 1 else (n_jobs if n_jobs and n_jobs > 0 else default_threads())
    low = count_for_fraction(min_support, rows.transactions)
    arrays = mine_rows(rows, low, "all", 1, limit, threads)
    frame = _frame(arrays, _labels(df, use_colnames), rows.transactions, object)
    if len(frame) and not hasattr(df, "sparse") and df.iloc[:0].to_numpy().dtype == object:
        # mlxtend sums an object array: its supports are Python floats in an object column.
        frame["support"] = frame["support"].astype(object)
    return frame


def _fp(df, min_support, null_values, use_colnames, max_len, maximal: bool) -> pd.DataFrame:
    if df.size == 0:
        check_fraction(min_support)
        return _empty(np.float64)
    _check_sparse_columns(df)
    if null_values:
        values = frame_values(df, null_values=True)
        check_fraction(min_support)
        return _fp_null(df, values, min_support, use_colnames, max_len, maximal)
    rows = from_frame(df)
    check_fraction(min_support)
    limit = _max_len(max_len)
    if limit < 0:
        return _empty(np.float64)
    n = rows.transactions
    low = count_for_fraction(min_support, n)
    high = max(low, math.ceil(min_support * n))
    arrays = _fp_mine(rows, low, high, maximal, limit, 1)
    return _frame(arrays, _labels(df, use_colnames), n, np.float64)


def _fp_null(df, values, min_support, use_colnames, max_len, maximal) -> pd.DataFrame:
    n = len(df)
    nan = np.isnan(values.astype(float))
    one = values == 1
    with np.errstate(divide="ignore", invalid="ignore"):
        item_support = one.sum(axis=0) / (float(n) - nan.sum(axis=0))
    singles = np.flatnonzero(item_support >= min_support)
    present = (one | nan)
    rows = Rows(list(range(df.shape[1])), n, dense=present)
    high = math.ceil(min_support * n)
    limit = _max_len(max_len)
    if limit < 0:
        return _empty(np.float64)
    offsets, items, counts = _fp_mine(rows, high, high, maximal, limit, 1, singles=singles)
    # Each itemset's support among the rows where none of its items is missing.
    nan_bits = [int.from_bytes(np.packbits(nan[:, c], bitorder="little").tobytes(), "little")
                for c in range(df.shape[1])]
    one_bits = [int.from_bytes(np.packbits(one[:, c], bitorder="little").tobytes(), "little")
                for c in range(df.shape[1])]
    every = (1 << n) - 1
    support = np.empty(len(counts))
    for i in range(len(counts)):
        ones, missing = every, 0
        for item in items[offsets[i]:offsets[i + 1]]:
            ones &= one_bits[item]
            missing |= nan_bits[item]
        rest = n - missing.bit_count()
        support[i] = 0 if rest == 0 else ones.bit_count() / rest
    keep = support >= min_support
    if not keep.any():
        # mlxtend filters a frame that had rows: its itemsets column stays of objects.
        return _empty(object if len(counts) else np.float64)
    offsets, items, _ = _keep((offsets, items, counts), keep)
    labels = _labels(df, use_colnames)
    sets = frozensets(offsets, items, labels)
    order = np.argsort(np.diff(offsets), kind="stable")
    with no_gc():
        return pd.DataFrame({"support": pd.Series(support[keep][order], dtype=np.float64),
                             "itemsets": pd.Series(sets[order], dtype=object)})


def fpgrowth(df: pd.DataFrame, min_support: float = 0.5, null_values: bool = False,
             use_colnames: bool = False, max_len: Optional[int] = None, verbose: int = 0) -> pd.DataFrame:
    """mlxtend's ``fpgrowth``: the same itemsets as ``apriori``; with
    ``null_values`` the frame may have missing entries (NaN), which count
    neither for nor against an itemset."""
    return _fp(df, min_support, null_values, use_colnames, max_len, maximal=False)


def fpmax(df: pd.DataFrame, min_support: float = 0.5, null_values: bool = False,
          use_colnames: bool = False, max_len: Optional[int] = None, verbose: int = 0) -> pd.DataFrame:
    """mlxtend's ``fpmax``: the maximal frequent itemsets (no superset is
    frequent). With ``max_len``, those of at most ``max_len`` items (mlxtend's
    fpmax then sometimes also returns some that are not maximal: its search
    stops at that depth before it has seen their supersets)."""
    return _fp(df, min_support, null_values, use_colnames, max_len, maximal=True)
