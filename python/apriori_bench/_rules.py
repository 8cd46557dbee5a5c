"""Association rules: mlxtend's association_rules over any itemsets frame,
and rules() straight from the data."""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._input import frame_values, rows_of
from ._measures import METRICS, measures
from ._mine import _size, _threads, frozensets, mine_rows, no_gc
from ._support import count_for


class RuleArrays(NamedTuple):
    """Rules as flat arrays: rule ``i`` is antecedent
    ``antecedent_items[antecedent_offsets[i]:antecedent_offsets[i + 1]]`` ->
    consequent likewise (ids into ``labels``); ``support_count``,
    ``antecedent_count`` and ``consequent_count`` count transactions, and
    ``measures`` maps each measure's name to its values."""

    antecedent_offsets: np.ndarray
    antecedent_items: np.ndarray
    consequent_offsets: np.ndarray
    consequent_items: np.ndarray
    support_count: np.ndarray
    antecedent_count: np.ndarray
    consequent_count: np.ndarray
    measures: Dict[str, np.ndarray]
    labels: List[Any]
    transactions: int


def _check_metric(metric: str) -> None:
    if metric not in METRICS:
        raise ValueError(f"metric must be one of {', '.join(METRICS)}; got {metric!r}")


def _split(offsets, items, supports, n, metric, threshold, support_only, labels, aflags=None, cflags=None):
    try:
        return _core.split_rules(offsets, items, np.asarray(supports, dtype=np.float64), float(n), metric,
                                 float(threshold), support_only, aflags, cflags)
    except KeyError as e:
        missing = frozenset(labels[i] for i in e.args[0]) if e.args and isinstance(e.args[0], list) else None
        if missing is None:
            raise
        raise KeyError(
            f"{missing!r} is not among the itemsets: each subset of an itemset must be in the frame to "
            "give its rules (with support_only=True only the itemsets themselves are needed)"
        ) from None


def _rule_frame(antecedents, consequents, columns: Dict[str, np.ndarray]) -> pd.DataFrame:
    with no_gc():
        data = {"antecedents": pd.Series(antecedents, dtype=object, copy=False),
                "consequents": pd.Series(consequents, dtype=object, copy=False)}
        for name, values in columns.items():
            data[name] = pd.Series(values, dtype=np.float64, copy=False)
        return pd.DataFrame(data, copy=False)


def _empty_rules(return_metrics) -> pd.DataFrame:
    return pd.DataFrame(columns=["antecedents", "consequents"] + list(return_metrics))


class _Missing:
    """Bit sets of a frame with missing entries, to count mlxtend's
    'disabled' transactions of each rule."""

    def __init__(self, df_orig: pd.DataFrame, labels: List[Any]):
        values = frame_values(df_orig, null_values=True)
        nan = np.isnan(values.astype(float))
        one = values == 1
        if labels and all(isinstance(x, str) for x in labels):
            where = [df_orig.columns.get_loc(x) for x in labels]
        else:
            where = [int(x) for x in labels]
        self.nan = [self._bits(nan[:, c]) for c in where]
        self.one = [self._bits(one[:, c]) for c in where]
        self.every = (1 << len(df_orig)) - 1

    @staticmethod
    def _bits(column: np.ndarray) -> int:
        return int.from_bytes(np.packbits(column, bitorder="little").tobytes(), "little")

    def counts(self, antecedent, consequent):
        def any_nan(ids):
            bits = 0
            for i in ids:
                bits |= self.nan[i]
            return bits

        def all_one(ids):
            bits = self.every
            for i in ids:
                bits &= self.one[i]
            return bits

        nan_a, nan_c = any_nan(antecedent), any_nan(consequent)
        return ((nan_a | nan_c).bit_count(), nan_a.bit_count(), nan_c.bit_count(),
                (nan_c & all_one(antecedent)).bit_count(), (nan_a & all_one(consequent)).bit_count())


def association_rules(
    df: pd.DataFrame,
    num_itemsets: Optional[int] = 1,
    df_orig: Optional[pd.DataFrame] = None,
    null_values: bool = False,
    metric: str = "confidence",
    min_threshold: float = 0.8,
    support_only: bool = False,
    return_metrics: list = METRICS,
) -> pd.DataFrame:
    """mlxtend's ``association_rules``, with the same arguments and the same frame.

    df: frequent itemsets, columns ``support`` and ``itemsets`` (as apriori,
        fpgrowth and fpmax return them, from this package or from mlxtend).
    num_itemsets: the number of transactions the supports are fractions of.
    df_orig, null_values: the one-hot frame with missing entries the itemsets
        came from, and whether it has them (then both must be given).
    metric, min_threshold: rules whose ``metric`` is at least ``min_threshold``.
    support_only: only the ``support`` column is computed (the others are
        NaN), and subsets of the itemsets need not be in ``df``.
    return_metrics: the measure columns to return.

    Columns: antecedents, consequents (frozensets), then ``return_metrics``.
    """
    if null_values and df_orig is None:
        raise TypeError("null_values=True needs df_orig, the frame with the missing values")
    if null_values and num_itemsets == 1:
        raise TypeError("null_values=True needs num_itemsets, the number of transactions of df_orig")
    if df_orig is not None and df_orig.size:
        frame_values(df_orig, null_values=null_values)
    if not df.shape[0]:
        raise ValueError("the frame of frequent itemsets is empty: there are no rules to draw")
    if not all(col in df.columns for col in ["support", "itemsets"]):
        raise ValueError("the frame of frequent itemsets needs the columns 'support' and 'itemsets'")
    if support_only:
        metric = "support"
    else:
        _check_metric(metric)
    for m in return_metrics:
        _check_metric(m)
    keys = df["itemsets"].to_numpy()
    supports = df["support"].to_numpy(dtype=np.float64)
    offsets, items, labels, all_frozen = _core.ids_of(keys)
    labels = [int(x) if isinstance(x, np.integer) else x for x in labels]
    missing = _Missing(df_orig, labels) if null_values else None
    both, a, c, masks = _split(offsets, items, supports, num_itemsets, "support" if missing else metric,
                               -np.inf if missing else min_threshold, support_only, labels)
    sAC = supports[both]
    dis = None
    if missing is not None:
        a_off, a_items = _core.split_items(offsets, items, both, masks, False)
        c_off, c_items = _core.split_items(offsets, items, both, masks, True)
        counts = np.array([missing.counts(a_items[a_off[i]:a_off[i + 1]], c_items[c_off[i]:c_off[i + 1]])
                           for i in range(len(both))], dtype=float).reshape(-1, 5)
        dis = tuple(counts[:, j] for j in range(5))
        score = measures(sAC, supports[a], supports[c], num_itemsets, dis, [metric])[metric]
        keep = score >= min_threshold
        both, a, c, masks = both[keep], a[keep], c[keep], masks[keep]
        dis = tuple(d[keep] for d in dis)
        sAC = supports[both]
    if len(both) == 0:
        return _empty_rules(return_metrics)
    if support_only:
        sets = None
    elif all_frozen and keys.dtype == object:
        sets = keys
    else:
        sets = frozensets(offsets, items, labels)
    if sets is None:
        a_off, a_items = _core.split_items(offsets, items, both, masks, False)
        c_off, c_items = _core.split_items(offsets, items, both, masks, True)
        antecedents = frozensets(a_off, a_items, labels)
        consequents = frozensets(c_off, c_items, labels)
        columns = {m: np.full(len(both), np.nan) for m in return_metrics}
        columns["support"] = sAC
    else:
        with no_gc():
            antecedents = _core.take_objects(sets, a)
            consequents = _core.take_objects(sets, c)
        columns = measures(sAC, supports[a], supports[c], num_itemsets, dis, list(return_metrics))
    return _rule_frame(antecedents, consequents, columns)


def _item_flags(chosen: Optional[Iterable], labels: List[Any], name: str) -> Optional[np.ndarray]:
    if chosen is None:
        return None
    if isinstance(chosen, (str, bytes)):
        chosen = [chosen]
    index = {label: i for i, label in enumerate(labels)}
    flags = np.zeros(len(labels), dtype=np.uint8)
    for item in chosen:
        try:
            flags[index[item]] = 1
        except (KeyError, TypeError):
            raise ValueError(f"{name} names {item!r}, which is not an item of the data") from None
    return flags


def rules(
    data,
    support: Union[float, int],
    metric: str = "confidence",
    min_threshold: float = 0.8,
    antecedent_items: Optional[Iterable] = None,
    consequent_items: Optional[Iterable] = None,
    max_size: Optional[int] = None,
    threads: Optional[int] = None,
    design: Optional[str] = None,
    as_arrays: bool = False,
    format: Optional[str] = None,
    separator: Optional[str] = None,
    header: bool = False,
) -> Union[pd.DataFrame, RuleArrays]:
    """Association rules X -> Y straight from the data.

    data, support, threads, design, format, separator, header: as for
        :func:`frequent_itemsets`; ``max_size`` limits X u Y.
    metric, min_threshold: rules whose ``metric`` (any of the measures) is
        at least ``min_threshold``, computed as mlxtend computes it.
    antecedent_items, consequent_items: when given, X may hold only these
        items, Y likewise.
    as_arrays: return :class:`RuleArrays` instead of a DataFrame.

    The frame has the columns of mlxtend's association_rules (antecedents,
    consequents and the twelve measures), and equals
    ``association_rules(frequent_itemsets(...), num_itemsets=len(data), ...)``.
    """
    _check_metric(metric)
    if isinstance(min_threshold, bool) or not isinstance(min_threshold, (int, float, np.number)):
        raise TypeError(f"min_threshold must be a number, not {type(min_threshold).__name__}")
    hi = _size(max_size, "max_size", 0)
    n_threads = _threads(threads)
    rows = rows_of(data, format, separator, header)
    n = rows.transactions
    min_count = count_for(support, n)
    offsets, items, counts = mine_rows(rows, min_count, "all", 1, hi, n_threads, design)
    aflags = _item_flags(antecedent_items, rows.labels, "antecedent_items")
    cflags = _item_flags(consequent_items, rows.labels, "consequent_items")
    supports = counts / float(n)
    both, a, c, masks = _split(offsets, items, supports, n, metric, min_threshold, False, rows.labels,
                               aflags, cflags)
    columns = measures(supports[both], supports[a], supports[c], n)
    if as_arrays:
        a_off, a_items = _core.split_items(offsets, items, both, masks, False)
        c_off, c_items = _core.split_items(offsets, items, both, masks, True)
        return RuleArrays(a_off, a_items, c_off, c_items, counts[both], counts[a], counts[c], columns,
                          rows.labels, n)
    sets = frozensets(offsets, items, rows.labels)
    with no_gc():
        antecedents = _core.take_objects(sets, a)
        consequents = _core.take_objects(sets, c)
    return _rule_frame(antecedents, consequents, columns)
