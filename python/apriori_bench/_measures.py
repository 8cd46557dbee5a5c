"""The rule measures, vectorised, as mlxtend 0.25 defines them.

Each formula is written operation for operation as mlxtend writes it (with
its counts of missing entries, which are zero unless ``null_values``), so
that the columns come out bit for bit the same; the compiled core's filter
(src/rule_metrics.cpp) uses the same formulas.
"""

from __future__ import annotations

from typing import Dict, List

import numpy as np

METRICS: List[str] = [
    "antecedent support",
    "consequent support",
    "support",
    "confidence",
    "lift",
    "representativity",
    "leverage",
    "conviction",
    "zhangs_metric",
    "jaccard",
    "certainty",
    "kulczynski",
]


def measures(sAC, sA, sC, n, dis=None, names=METRICS) -> Dict[str, np.ndarray]:
    """Every measure in ``names`` from the supports as fractions.

    ``dis`` holds mlxtend's five counts of transactions with missing entries
    (disAC, disA, disC, dis_int, dis_int_), arrays like the supports; zeros
    when there are none.
    """
    sAC = np.asarray(sAC, dtype=float)
    sA = np.asarray(sA, dtype=float)
    sC = np.asarray(sC, dtype=float)
    if dis is None:
        zero = np.zeros_like(sAC)
        dis = (zero, zero, zero, zero, zero)
    disAC, disA, disC, dis_int, dis_int_ = dis

    def confidence():
        return (sAC * (n - disAC)) / (sA * (n - disA) - dis_int)

    def conviction():
        conf = confidence()
        out = np.empty(conf.shape, dtype=float)
        out[:] = np.inf
        below = conf < 1.0
        out[below] = (1.0 - sC[below]) / (1.0 - conf[below])
        return out

    def zhangs_metric():
        denominator = np.maximum(sAC * (1 - sA), sA * (sC - sAC))
        numerator = sAC - sA * sC
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.where(denominator == 0, 0, numerator / denominator)

    def certainty():
        denominator = 1 - sC
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.where(denominator == 0, 0, (confidence() - sC) / denominator)

    def kulczynski():
        conf_ac = sAC * (n - disAC) / (sA * (n - disA) - dis_int)
        conf_ca = sAC * (n - disAC) / (sC * (n - disC) - dis_int_)
        return (conf_ac + conf_ca) / 2

    formulas = {
        "antecedent support": lambda: sA,
        "consequent support": lambda: sC,
        "support": lambda: sAC,
        "confidence": confidence,
        "lift": lambda: confidence() / sC,
        "representativity": lambda: (n - disAC) / n,
        "leverage": lambda: sAC - sA * sC,
        "conviction": conviction,
        "zhangs_metric": zhangs_metric,
        "jaccard": lambda: sAC / (sA + sC - sAC),
        "certainty": certainty,
        "kulczynski": kulczynski,
    }
    with np.errstate(divide="ignore", invalid="ignore"):
        return {name: np.asarray(formulas[name](), dtype=float) for name in names}
