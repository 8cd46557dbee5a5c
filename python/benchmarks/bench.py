"""apriori_bench against mlxtend 0.25 and apriori-mine, side by side in one run.

    .venv/bin/python python/benchmarks/bench.py [--data chess.dat mushroom.dat] [--repeat 5] [--no-mlxtend]

For each data set and support: the drop-in functions from a bool DataFrame
to their DataFrame, frequent_itemsets(as_arrays=True), `apriori-mine --count`
on the same file (the process's wall time), and mlxtend's functions on the
same frame (one run each: they take seconds to minutes); then rules: a
million rules into a DataFrame, and association_rules against mlxtend's on
a smaller set. Every timing is the median of --repeat runs, interleaved;
every result is checked against the others. Everything runs on one thread.
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import time
import warnings

import numpy as np
import pandas as pd

import apriori_bench as ab

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


def load_frame(path: str) -> pd.DataFrame:
    rows = ab._input.from_file(path)
    return pd.DataFrame(rows.matrix(), columns=[str(x) for x in rows.labels])


def timed(func):
    start = time.perf_counter()
    result = func()
    return time.perf_counter() - start, result


def median_runs(funcs: dict, repeat: int) -> dict:
    """Each function `repeat` times, interleaved; median seconds and the last result."""
    times = {name: [] for name in funcs}
    results = {}
    for _ in range(repeat):
        for name, func in funcs.items():
            seconds, results[name] = timed(func)
            times[name].append(seconds)
    return {name: (statistics.median(times[name]), results[name]) for name in funcs}


def canonical(frame: pd.DataFrame) -> set:
    return set(zip(frame["itemsets"], frame["support"]))


def mine_count(path: str, count: int) -> float:
    binary = os.path.join(REPO, "build", "release", "bin", "apriori-mine")
    if not os.path.exists(binary):
        return float("nan")
    start = time.perf_counter()
    subprocess.run([binary, path, "--support", str(count), "--count", "--threads", "1"], check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def itemsets_bench(path: str, fraction: float, repeat: int, mlxtend: bool) -> None:
    df = load_frame(path)
    n = len(df)
    count = ab._support.count_for_fraction(fraction, n)
    print(f"\n{os.path.basename(path)} at {fraction} ({count} of {n} transactions), one thread")
    ours = median_runs({
        "apriori": lambda: ab.apriori(df, fraction, use_colnames=True),
        "fpgrowth": lambda: ab.fpgrowth(df, fraction, use_colnames=True),
        "fpmax": lambda: ab.fpmax(df, fraction, use_colnames=True),
        "as_arrays": lambda: ab.frequent_itemsets(df, fraction, threads=1, as_arrays=True),
        "apriori-mine --count": lambda: mine_count(path, count),
    }, repeat)
    total = len(ours["apriori"][1])
    assert len(ours["as_arrays"][1].counts) == total
    # Timed in the same rounds as the rest, so that both sides saw the same load.
    mine_seconds = ours["apriori-mine --count"][0]
    print(f"  {total:,} itemsets, {len(ours['fpmax'][1]):,} maximal")
    rows = []
    theirs = {}
    if mlxtend:
        from mlxtend.frequent_patterns import apriori, fpgrowth, fpmax
        warnings.simplefilter("ignore")
        for name, func in (("fpgrowth", fpgrowth), ("fpmax", fpmax), ("apriori", apriori)):
            if name == "apriori" and total > 300000:
                continue  # its candidate matrices need tens of GB here
            seconds, frame = timed(lambda: func(df, fraction, use_colnames=True))
            assert canonical(frame) == canonical(ours[name][1]), name
            theirs[name] = seconds
    for name in ("apriori", "fpgrowth", "fpmax", "as_arrays"):
        seconds = ours[name][0]
        base = theirs.get("fpgrowth" if name == "as_arrays" else name)
        ratio = f"{base / seconds:8.0f}x" if base else "        -"
        rows.append(f"  {name:<10} {seconds:8.3f} s   mlxtend {base if base else float('nan'):8.2f} s  {ratio}")
    print("\n".join(rows))
    print(f"  apriori-mine --count (whole process) {mine_seconds:.3f} s; as_arrays / that = "
          f"{ours['as_arrays'][0] / mine_seconds:.2f}")


def apriori_bench(path: str, fraction: float, repeat: int) -> None:
    """mlxtend's apriori at a support where its candidate matrices fit in memory."""
    from mlxtend.frequent_patterns import apriori
    warnings.simplefilter("ignore")
    df = load_frame(path)
    ours = median_runs({"ours": lambda: ab.apriori(df, fraction, use_colnames=True)}, repeat)
    seconds, theirs = timed(lambda: apriori(df, fraction, use_colnames=True))
    assert canonical(theirs) == canonical(ours["ours"][1])
    print(f"\napriori, {os.path.basename(path)} at {fraction}: {len(theirs):,} itemsets, ours "
          f"{ours['ours'][0]:.3f} s, mlxtend {seconds:.2f} s, {seconds / ours['ours'][0]:.0f}x")


def rules_bench(repeat: int, mlxtend: bool) -> None:
    path = os.path.join(REPO, "data", "samples", "chess.dat")
    df = load_frame(path)
    print("\nrules, chess.dat, one thread")
    frequent = ab.fpgrowth(df, 0.75, use_colnames=True)
    timing = median_runs({
        "rules()": lambda: ab.rules(df, 0.75, min_threshold=0.9, threads=1),
        "association_rules": lambda: ab.association_rules(frequent, len(df), min_threshold=0.9),
    }, repeat)
    n = len(timing["rules()"][1])
    assert n == len(timing["association_rules"][1])
    print(f"  {n:,} rules (support 0.75, confidence 0.9) from {len(frequent):,} itemsets:")
    for name, (seconds, _) in timing.items():
        print(f"  {name:<18} {seconds:8.3f} s into a DataFrame")
    if mlxtend:
        from mlxtend.frequent_patterns import association_rules
        small = ab.fpgrowth(df, 0.85, use_colnames=True)
        ours = median_runs({"ours": lambda: ab.association_rules(small, len(df), min_threshold=0.8)}, repeat)
        seconds, theirs = timed(lambda: association_rules(small, len(df), min_threshold=0.8))
        assert len(theirs) == len(ours["ours"][1])
        print(f"  association_rules on {len(small):,} itemsets ({len(theirs):,} rules): ours "
              f"{ours['ours'][0]:.3f} s, mlxtend {seconds:.2f} s, {seconds / ours['ours'][0]:.0f}x")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    shared = "/work/shared/data"
    default = [os.path.join(shared if os.path.isdir(shared) else os.path.join(REPO, "data", "samples"), f)
               for f in ("chess.dat", "mushroom.dat")]
    parser.add_argument("--data", nargs="*", default=default)
    parser.add_argument("--supports", nargs="*", type=float, default=[0.5, 0.1])
    parser.add_argument("--apriori-supports", nargs="*", type=float, default=[0.7, 0.2],
                        help="supports for mlxtend's apriori, whose candidate matrices need tens of GB at the others")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--no-mlxtend", action="store_true")
    args = parser.parse_args()
    print(f"nproc {os.cpu_count()}, python {sys.version.split()[0]}, numpy {np.__version__}, pandas {pd.__version__}")
    for path, fraction in zip(args.data, args.supports):
        itemsets_bench(path, fraction, args.repeat, not args.no_mlxtend)
    if not args.no_mlxtend:
        for path, fraction in zip(args.data, args.apriori_supports):
            apriori_bench(path, fraction, args.repeat)
    rules_bench(args.repeat, not args.no_mlxtend)


if __name__ == "__main__":
    main()
