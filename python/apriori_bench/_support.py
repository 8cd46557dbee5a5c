"""Minimum supports: a fraction of the transactions, or a count of them."""

from __future__ import annotations

import math
import numbers


def count_for_fraction(fraction: float, transactions: int) -> int:
    """The smallest count c with ``c / transactions >= fraction`` in floating point.

    This is exactly the rule mlxtend applies (it compares the fraction of each
    itemset with ``>=``), so that a support such as 0.5 of 3196 rows keeps the
    itemsets of 1598 transactions and a fraction that lands a hair above a
    whole count does not drop them. Can be ``transactions + 1`` (nothing is
    frequent).
    """
    if transactions <= 0:
        return 1
    c = max(1, math.ceil(fraction * transactions))
    while c > 1 and (c - 1) / transactions >= fraction:
        c -= 1
    while c <= transactions and c / transactions < fraction:
        c += 1
    return c


def check_fraction(min_support) -> float:
    """mlxtend's check of min_support: a number in (0, 1]."""
    if isinstance(min_support, bool) or not isinstance(min_support, numbers.Real):
        raise TypeError(f"min_support must be a number in (0, 1], not {type(min_support).__name__}")
    if not (0.0 < min_support <= 1.0):
        raise ValueError(f"min_support must lie in (0, 1], the share of transactions; got {min_support}")
    return float(min_support)


def count_for(support, transactions: int) -> int:
    """The minimum count for ``support``: a float fraction in (0, 1] or an int count >= 1."""
    if isinstance(support, bool) or not isinstance(support, numbers.Real):
        raise TypeError(
            "support must be a fraction of the transactions (a float in (0, 1]) or a count "
            f"(an int of at least 1), not {type(support).__name__}"
        )
    if isinstance(support, numbers.Integral):
        if support < 1:
            raise ValueError(f"support as a count of transactions must be at least 1; got {support}")
        return int(support)
    if not (0.0 < support <= 1.0):
        raise ValueError(
            f"support as a fraction must lie in (0, 1]; got {support} (an int is a count of transactions)"
        )
    return count_for_fraction(float(support), transactions)
