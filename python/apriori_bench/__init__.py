"""apriori_bench: frequent itemsets and association rules for pandas, mined
by the project's C++ miners.

Drop-in replacements for mlxtend.frequent_patterns (the same arguments and
frames): :func:`apriori`, :func:`fpgrowth`, :func:`fpmax`,
:func:`association_rules`, and :func:`encode` for lists of transactions.
The package's own interface: :func:`frequent_itemsets` and :func:`rules`,
which take more kinds of data and can return flat numpy arrays.
"""

from ._compat import apriori, fpgrowth, fpmax
from ._encode import encode
from ._measures import METRICS
from ._mine import ItemsetArrays, design_names, frequent_itemsets
from ._rules import RuleArrays, association_rules, rules

__all__ = [
    "apriori",
    "fpgrowth",
    "fpmax",
    "association_rules",
    "encode",
    "frequent_itemsets",
    "rules",
    "design_names",
    "ItemsetArrays",
    "RuleArrays",
    "METRICS",
]
__version__ = "0.1.0"
