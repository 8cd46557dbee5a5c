"""Ctrl-C: a SIGINT raised from another thread during a long run stops it
within a second with KeyboardInterrupt, and the interpreter goes on."""

import signal
import threading
import time

import numpy as np
import pytest

import apriori_bench as ab

# 2,000 rows of 40 items each present with 0.95: at 5% every one of about
# 10^12 itemsets is frequent, so counting them would take hours.
DENSE = np.random.default_rng(5).random((2000, 40)) < 0.95


@pytest.fixture(autouse=True)
def python_handles_sigint():
    # A process started with SIGINT ignored (a background job of a script,
    # nohup) keeps it ignored, and Python then raises no KeyboardInterrupt:
    # these tests install Python's own handler for themselves.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def interrupt_after(seconds, how):
    def fire():
        time.sleep(seconds)
        if how == "pthread_kill":
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        else:
            import _thread
            _thread.interrupt_main()
    thread = threading.Thread(target=fire)
    thread.start()
    return thread


@pytest.mark.parametrize("how", ["pthread_kill", "interrupt_main"])
@pytest.mark.parametrize("threads", [1, 2])
def test_sigint_stops_mining_within_a_second(how, threads):
    thread = interrupt_after(0.3, how)
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        ab.frequent_itemsets(DENSE, 0.05, count_only=True, threads=threads)
    stopped = time.monotonic()
    thread.join()
    assert stopped - start < 0.3 + 1.0
    # The interpreter and the module still work.
    assert ab.frequent_itemsets(DENSE[:, :5], 0.5, count_only=True) == {1: 5, 2: 10, 3: 10, 4: 5, 5: 1}


def test_sigint_stops_rule_generation():
    # Every split of 2^14 - 2 for each of thousands of itemsets: long enough.
    data = np.random.default_rng(6).random((500, 16)) < 0.97
    frequent = ab.frequent_itemsets(data, 0.3, as_arrays=True)
    assert len(frequent.counts) > 30000
    frame = frequent.frame()
    thread = interrupt_after(0.3, "pthread_kill")
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        ab.association_rules(frame, 500, metric="lift", min_threshold=100.0)
    assert time.monotonic() - start < 0.3 + 1.0
    thread.join()
