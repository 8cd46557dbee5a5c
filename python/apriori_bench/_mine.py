"""frequent_itemsets(): the project's own interface to the miners."""

from __future__ import annotations

import gc
import os
from contextlib import contextmanager
from typing import Any, Dict, List, NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._input import Rows, rows_of
from ._support import count_for


class ItemsetArrays(NamedTuple):
    """Frequent itemsets as flat arrays: itemset ``i`` is
    ``items[offsets[i]:offsets[i + 1]]`` (ids into ``labels``, ascending) and
    occurs in ``counts[i]`` of the ``transactions``."""

    offsets: np.ndarray
    items: np.ndarray
    counts: np.ndarray
    labels: List[Any]
    transactions: int

    def frame(self) -> pd.DataFrame:
        """The same itemsets as a frame of ``support``, ``itemsets`` and ``count``."""
        return itemsets_frame(self.offsets, self.items, self.counts, self.labels, self.transactions,
                              with_count=True)


@contextmanager
def no_gc():
    """Millions of new frozensets would start the cyclic collector again and
    again (each is a container) for nothing: none of them is in a cycle."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if enabled:
            gc.enable()


def default_threads() -> int:
    try:
        n = len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        n = os.cpu_count() or 1
    return max(1, min(n, _core.max_threads()))


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return default_threads()
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1; got {threads}")
    return int(threads)


def _size(value, name: str, default: int) -> int:
    if value is None:
        return default
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an int or None, not {type(value).__name__}")
    if value < 1:
        raise ValueError(f"{name} must be at least 1; got {value}")
    return int(value)


def empty_arrays():
    return (np.zeros(1, dtype=np.int64), np.zeros(0, dtype=np.int32), np.zeros(0, dtype=np.int64))


def mine_rows(rows: Rows, min_count: int, target: str = "all", min_size: int = 1, max_size: int = 0,
              threads: int = 1, design: Optional[str] = None, count_only: bool = False):
    """(offsets, items, counts) of the itemsets, or {size: count} with count_only."""
    if min_count > rows.transactions or not rows.labels:
        return {} if count_only else empty_arrays()
    options = _core.MineOptions()
    options.min_count = int(min_count)
    options.target = target
    options.min_size = int(min_size)
    options.max_size = int(max_size)
    options.threads = int(threads)
    options.design = design or ""
    options.count_only = count_only
    return rows.mine(options)


def frozensets(offsets, items, labels) -> np.ndarray:
    with no_gc():
        return _core.frozensets(offsets, items, list(labels))


def itemsets_frame(offsets, items, counts, labels, transactions: int, with_count: bool = False,
                   by_size: bool = True) -> pd.DataFrame:
    """A frame of ``support`` (a fraction) and ``itemsets`` (frozensets of labels)."""
    sets = frozensets(offsets, items, labels)
    support = counts / float(transactions)
    if by_size and len(counts) > 1:
        order = np.argsort(np.diff(offsets), kind="stable")
        sets, support, counts = sets[order], support[order], counts[order]
    with no_gc():
        columns = {"support": pd.Series(support, dtype=np.float64, copy=False),
                   "itemsets": pd.Series(sets, dtype=object, copy=False)}
        if with_count:
            columns["count"] = pd.Series(np.asarray(counts, dtype=np.int64), copy=False)
        return pd.DataFrame(columns, copy=False)


def frequent_itemsets(
    data,
    support: Union[float, int],
    target: str = "all",
    min_size: int = 1,
    max_size: Optional[int] = None,
    threads: Optional[int] = None,
    design: Optional[str] = None,
    count_only: bool = False,
    as_arrays: bool = False,
    format: Optional[str] = None,
    separator: Optional[str] = None,
    header: bool = False,
) -> Union[pd.DataFrame, ItemsetArrays, Dict[int, int]]:
    """Mines the frequent itemsets of ``data``.

    data: a one-hot DataFrame (bool or 0/1 columns, dense or sparse), a 2-D
        bool or 0/1 numpy array, a scipy sparse matrix or a CSR triple of
        numpy arrays ``(data, indices, indptr)``, a list of transactions (each
        a collection of hashable items), or a file path read in ``format``
        (``numbers``, ``names``, ``onehot`` or ``tid-item``, as apriori-mine
        reads them; ``separator`` and ``header`` as its options).
    support: a fraction of the transactions (a float in (0, 1]) or a number
        of them (an int of at least 1).
    target: ``"all"``, ``"closed"`` (no superset has the same support) or
        ``"maximal"`` (no superset is frequent).
    min_size, max_size: only itemsets of these sizes are returned.
    threads: threads to mine on (default: every core this process may use);
        the result is the same on any number.
    design: one of ``design_names()``; by default the fastest for the data.
    count_only: return ``{size: number of itemsets}`` only.
    as_arrays: return :class:`ItemsetArrays` (flat numpy arrays, no Python
        object per itemset) instead of a DataFrame.

    Returns a DataFrame with columns ``support`` (a fraction), ``itemsets``
    (frozensets of column names, items or item labels) and ``count``, by size.
    Raises ValueError or TypeError for input it cannot mine, naming the
    column or value; KeyboardInterrupt stops a run within a fraction of a second.
    """
    if target not in ("all", "closed", "maximal"):
        raise ValueError(f"target must be 'all', 'closed' or 'maximal', not {target!r}")
    if design is not None and design != "auto" and design not in _core.design_names():
        raise ValueError(f"no design named {design!r}; the designs are auto, " + ", ".join(_core.design_names()))
    lo = _size(min_size, "min_size", 1)
    hi = _size(max_size, "max_size", 0)
    if hi and hi < lo:
        raise ValueError(f"max_size {hi} is below min_size {lo}")
    n_threads = _threads(threads)
    rows = rows_of(data, format, separator, header)
    min_count = count_for(support, rows.transactions)
    mined = mine_rows(rows, min_count, target, lo, hi, n_threads, design, count_only)
    if count_only:
        return dict(mined)
    offsets, items, counts = mined
    if as_arrays:
        return ItemsetArrays(offsets, items, counts, rows.labels, rows.transactions)
    return itemsets_frame(offsets, items, counts, rows.labels, rows.transactions, with_count=True)


def design_names() -> List[str]:
    """The miners' designs, any of which ``design=`` takes (besides ``"auto"``)."""
    return list(_core.design_names())
