"""Every kind of input, turned into what the compiled core mines.

A one-hot table becomes either a dense matrix of 0/1 bytes (a bool frame's
own memory where it lies in one block, read without a copy) or CSR rows; a
list of transactions, a file and a sparse matrix become CSR rows. Values are
checked here, with messages that name the column and the value.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, List, Optional, Sequence

import numpy as np
import pandas as pd

from . import _core


@dataclass
class Rows:
    """Transactions ready for the core: ``dense`` or (``indptr``, ``indices``)."""

    labels: List[Any]
    transactions: int
    dense: Optional[np.ndarray] = None
    indptr: Optional[np.ndarray] = None
    indices: Optional[np.ndarray] = None

    def mine(self, options: "_core.MineOptions"):
        if self.dense is not None:
            return _core.mine_dense(self.dense, options)
        return _core.mine_csr(self.indptr, self.indices, len(self.labels), options)

    def restrict(self, keep: np.ndarray) -> "Rows":
        """The same rows with only the columns where ``keep`` is true (labels kept whole)."""
        matrix = self.matrix() & keep[np.newaxis, :]
        return Rows(self.labels, self.transactions, dense=matrix)

    def matrix(self) -> np.ndarray:
        if self.dense is not None:
            return self.dense.astype(bool, copy=False)
        out = np.zeros((self.transactions, len(self.labels)), dtype=bool)
        rows = np.repeat(np.arange(self.transactions), np.diff(self.indptr))
        out[rows, self.indices] = True
        return out


def _column_name(df: pd.DataFrame, c: int) -> str:
    return repr(df.columns[c])


def _bad_value(df: pd.DataFrame, r: int, c: int, value, allowed: str) -> ValueError:
    return ValueError(
        f"column {_column_name(df, c)} holds {value!r} in row {df.index[r]!r}; the allowed values are {allowed}"
    )


def _is_bool_column(dtype) -> bool:
    return isinstance(dtype, np.dtype) and dtype == np.bool_


def frame_values(df: pd.DataFrame, null_values: bool = False, strings: type = ValueError):
    """The frame's values as an array (floats with NaN for missing ones when
    ``null_values``), checked: only True, False, 0 and 1 (and missing values
    with ``null_values``). Raises ``strings`` for text and other objects."""
    if all(_is_bool_column(t) for t in df.dtypes):
        return df.to_numpy(copy=False)
    allowed = "True, False, 0, 1" + (" and missing values" if null_values else "")
    for c, dtype in enumerate(df.dtypes):
        if not (pd.api.types.is_bool_dtype(dtype) or pd.api.types.is_numeric_dtype(dtype)
                or dtype == object):
            raise strings(f"column {_column_name(df, c)} is of type {dtype}; the allowed values are {allowed}")
    values = df.to_numpy(dtype=object, na_value=np.nan) if any(
        isinstance(t, pd.api.extensions.ExtensionDtype) for t in df.dtypes) else df.to_numpy()
    if values.dtype == object:
        out = np.empty(values.shape, dtype=float)
        for c in range(values.shape[1]):
            for r, v in enumerate(values[:, c]):
                if isinstance(v, (bool, np.bool_)):
                    out[r, c] = float(v)
                elif isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, complex):
                    if v != v:
                        out[r, c] = np.nan
                    elif v in (0, 1):
                        out[r, c] = float(v)
                    else:
                        raise _bad_value(df, r, c, v, allowed)
                elif v is None or v is pd.NA or v is pd.NaT:
                    out[r, c] = np.nan
                else:
                    raise strings(f"column {_column_name(df, c)} holds {v!r} in row {df.index[r]!r}; "
                                  f"the allowed values are {allowed}")
        values = out
    missing = pd.isna(values) if values.dtype.kind in "fc" else np.zeros(values.shape, dtype=bool)
    if missing.any() and not null_values:
        r, c = np.argwhere(missing)[0]
        raise ValueError(
            f"column {_column_name(df, c)} has a missing value (NaN) in row {df.index[r]!r}; "
            "missing values are allowed only with null_values=True"
        )
    bad = (values != 0) & (values != 1) & ~missing
    if bad.any():
        r, c = np.argwhere(bad)[0]
        raise _bad_value(df, r, c, values[r, c].item() if hasattr(values[r, c], "item") else values[r, c], allowed)
    return values


def is_sparse_frame(df: pd.DataFrame) -> bool:
    return df.shape[1] > 0 and all(isinstance(t, pd.SparseDtype) for t in df.dtypes)


def _from_sparse_frame(df: pd.DataFrame) -> Rows:
    coo = df.sparse.to_coo()
    csr = coo.tocsr()
    csr.sum_duplicates()
    data = np.asarray(csr.data)
    missing = pd.isna(data)
    if missing.any():
        raise ValueError("a sparse column has missing values (NaN); missing values need a dense frame "
                         "and null_values=True")
    bad = (data != 0) & (data != 1)
    if bad.any():
        j = int(np.argmax(bad))
        c = int(csr.indices[j])
        r = int(np.searchsorted(csr.indptr, j, side="right") - 1)
        raise _bad_value(df, r, c, data[j].item(), "True, False, 0, 1")
    csr.eliminate_zeros()
    return Rows(list(df.columns), df.shape[0], indptr=csr.indptr.astype(np.int64),
                indices=csr.indices.astype(np.int64))


def from_frame(df: pd.DataFrame, strings: type = ValueError) -> Rows:
    """A one-hot frame (dense or sparse) as rows; values checked."""
    if is_sparse_frame(df):
        return _from_sparse_frame(df)
    values = frame_values(df, strings=strings)
    if values.dtype == np.bool_ or (values.dtype.itemsize == 1 and values.dtype.kind in "iu"):
        dense = values
    else:
        dense = values != 0
    return Rows(list(df.columns), df.shape[0], dense=dense)


def from_array(array: np.ndarray) -> Rows:
    if array.ndim != 2:
        raise ValueError(f"a numpy array of transactions must be two-dimensional, not {array.ndim}-dimensional")
    if array.dtype != np.bool_:
        if array.dtype.kind not in "biuf":
            raise TypeError(f"a numpy array of transactions must hold bool or 0/1 numbers, not {array.dtype}")
        if array.dtype.kind == "f" and np.isnan(array).any():
            r, c = np.argwhere(np.isnan(array))[0]
            raise ValueError(f"the array has a missing value (NaN) at row {r}, column {c}")
        bad = (array != 0) & (array != 1)
        if bad.any():
            r, c = np.argwhere(bad)[0]
            raise ValueError(f"the array holds {array[r, c].item()!r} at row {r}, column {c}; only 0 and 1 are allowed")
        array = array if array.dtype.itemsize == 1 and array.dtype.kind in "iu" else array != 0
    return Rows(list(range(array.shape[1])), array.shape[0], dense=array)


def from_csr(data, indices, indptr, columns: Optional[int] = None) -> Rows:
    data = np.asarray(data)
    indices = np.asarray(indices)
    indptr = np.asarray(indptr)
    if indices.ndim != 1 or indptr.ndim != 1 or data.shape != indices.shape or indptr.size < 1:
        raise ValueError("a CSR triple is (data, indices, indptr): data and indices of one length, indptr "
                         "of one more than the rows")
    if indices.size and indices.dtype.kind not in "iu":
        raise TypeError(f"CSR indices must be integers, not {indices.dtype}")
    if data.size:
        if data.dtype.kind not in "biuf":
            raise TypeError(f"CSR data must be bool or 0/1 numbers, not {data.dtype}")
        if data.dtype.kind == "f" and np.isnan(data).any():
            raise ValueError("CSR data has a missing value (NaN)")
        bad = (data != 0) & (data != 1)
        if bad.any():
            raise ValueError(f"CSR data holds {data[np.argmax(bad)].item()!r}; only 0 and 1 are allowed")
    keep = data != 0
    indptr64 = indptr.astype(np.int64)
    if (np.diff(indptr64) < 0).any() or indptr64[0] != 0 or indptr64[-1] != indices.size:
        raise ValueError("CSR indptr must start at 0, never decrease and end at the number of indices")
    if indices.size and indices.min() < 0:
        raise ValueError(f"CSR indices must not be negative; found {indices.min()}")
    if not keep.all():
        rows = np.repeat(np.arange(indptr64.size - 1), np.diff(indptr64))[keep]
        indices = indices[keep]
        indptr64 = np.concatenate(([0], np.cumsum(np.bincount(rows, minlength=indptr64.size - 1))))
    width = int(indices.max()) + 1 if indices.size else 0
    if columns is not None:
        if width > columns:
            raise ValueError(f"CSR index {width - 1} is beyond the {columns} columns")
        width = columns
    return Rows(list(range(width)), indptr64.size - 1, indptr=indptr64.astype(np.int64),
                indices=indices.astype(np.int64))


def from_transactions(transactions: Sequence) -> Rows:
    """A list of transactions, each a collection of hashable items."""
    if isinstance(transactions, (str, bytes)):
        raise TypeError("transactions must be a list of collections of items, not a string")
    for row, t in enumerate(transactions):
        if isinstance(t, (str, bytes)):
            raise TypeError(f"transaction {row} is the string {t!r}; give each transaction as a list of items")
    indptr, items, labels, _ = _core.ids_of(transactions)
    try:
        order = sorted(range(len(labels)), key=lambda i: labels[i])
    except TypeError:
        order = list(range(len(labels)))
    if order != list(range(len(labels))):
        rank = np.empty(len(labels), dtype=np.int64)
        rank[order] = np.arange(len(labels))
        items = rank[items]
        labels = [labels[i] for i in order]
    return Rows(list(labels), indptr.size - 1, indptr=indptr, indices=np.asarray(items, dtype=np.int64))


def from_file(path, format: str = "numbers", separator: Optional[str] = None, header: bool = False) -> Rows:
    if not isinstance(format, str):
        raise TypeError(f"format must be a string, not {type(format).__name__}")
    indptr, indices, labels = _core.load_file(os.fspath(path), format, separator or "", bool(header))
    return Rows(list(labels), indptr.size - 1, indptr=indptr, indices=indices)


def rows_of(data, format: Optional[str] = None, separator: Optional[str] = None, header: bool = False) -> Rows:
    """Any input the package takes, as rows. Empty inputs are refused."""
    if isinstance(data, (str, os.PathLike)):
        rows = from_file(data, format or "numbers", separator, header)
    elif format is not None:
        raise TypeError("format= applies to a file path only")
    elif isinstance(data, pd.DataFrame):
        if data.shape[0] == 0 or data.shape[1] == 0:
            raise ValueError(f"the frame is empty ({data.shape[0]} rows, {data.shape[1]} columns)")
        rows = from_frame(data, strings=TypeError)
    elif isinstance(data, np.ndarray):
        rows = from_array(data)
    elif hasattr(data, "tocsr") and hasattr(data, "shape"):
        csr = data.tocsr()
        rows = from_csr(csr.data, csr.indices, csr.indptr, columns=csr.shape[1])
    elif isinstance(data, tuple) and len(data) == 3 and all(isinstance(a, np.ndarray) for a in data):
        rows = from_csr(*data)
    elif isinstance(data, (list, tuple)) or hasattr(data, "__iter__"):
        rows = from_transactions(list(data))
    else:
        raise TypeError(
            "data must be a DataFrame, a 2-D numpy array, a sparse matrix or CSR triple, a list of "
            f"transactions or a file path, not {type(data).__name__}"
        )
    if rows.transactions == 0:
        raise ValueError("there are no transactions")
    return rows
