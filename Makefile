# The front door: every target delegates to CMake presets (see CMakePresets.json).
#   make           build the programs (optimised, GCC with libgomp), no test suite
#   make test      build the programs and the tests, and run every test
#   make demo      build, generate sample data and run one whole benchmark pass
#   make plot      chart stats.csv (or STATS=path/to/stats.csv)
#   make compare   compare the parallel designs on generated data (table and chart)
#   make mpi-bench scaling of apriori-mpi over processes x threads (CSV and chart)
#   make speed     apriori-mine end to end on the dense sample sets and generated sparse ones
#   make scaling   apriori-mine over 1, 2, 4, ... threads and the cores (table, CSV and chart)
#   make perf      build and run the Google Benchmark suite
#   make perf-build  build the Google Benchmark suite without running it (CI)
#   make asan      the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan      the multi-threaded suites under ThreadSanitizer (clang, LLVM OpenMP)
#   make fuzz      run the readers' two fuzzers for FUZZ_SECONDS each (default 60)
#   make format    reformat the sources; make format-check only checks
#   make python    .venv at the root with the Python package and its test extra
#   make python-test  the Python package's pytest suite in that .venv (make test runs it too)
#   make odr-check link the programs with -flto -Wodr: fails on a One Definition Rule violation
#   make install   the programs in PREFIX/bin, their manual pages in PREFIX/share/man/man1
#                  (PREFIX=/usr/local by default)

JOBS ?= $(shell nproc)
STATS ?= stats.csv
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

VENV ?= .venv
PYTHON ?= python3

.PHONY: all build test demo plot compare mpi-bench speed perf perf-build asan tsan fuzz format format-check clean \
        python python-test odr-check install

all: build

# The programs only: a newcomer's `make` or `make demo` compiles no test suite.
build:
	@scripts/install-deps.sh core mpi
	cmake --preset release
	cmake --build --preset programs -j $(JOBS)

# The same build tree with every test suite; gnuplot for the tests that draw charts.
test:
	@scripts/install-deps.sh core mpi plot
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)
	$(MAKE) python-test

# The Python package (python/) in a venv at the root, with pytest, mlxtend,
# scipy and pandas. Debian's venv and header packages only when the
# interpreter lacks ensurepip or Python.h. The module's build folder
# (python/build/) is kept, so a second run recompiles only what changed.
python:
	@scripts/install-deps.sh core
	@$(PYTHON) -c 'import ensurepip, os, sysconfig; assert os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' 2>/dev/null || scripts/install-deps.sh python
	test -x $(VENV)/bin/python || $(PYTHON) -m venv $(VENV)
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VENV)/bin/pip install --quiet --disable-pip-version-check "./python[test]"

python-test: python
	$(VENV)/bin/pytest -q python/tests

asan:
	@scripts/install-deps.sh core
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# libomp is not instrumented: its Archer tool (loaded by libomp itself) tells
# TSan about OpenMP's barriers and reductions, and TSan must ignore the
# runtime's own accesses (ignore_noninstrumented_modules=1, set in the preset).
tsan:
	@scripts/install-deps.sh core clang
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target thread_tests
	ctest --preset tsan -j $(JOBS) -L threads

perf:
	@scripts/install-deps.sh core perf
	cmake --preset perf
	cmake --build --preset perf -j $(JOBS)
	scripts/run-perf.sh build/perf/bin

# The perf preset's programs built, not run: timings want a quiet machine,
# but every program must keep building whatever moves beneath it.
# In the release tree, whose libraries are built already: only perf/ compiles.
# The tree is configured back without perf/ afterwards, as make test left it.
perf-build:
	@scripts/install-deps.sh core perf
	cmake --preset release -DAPRIORI_BUILD_PERF=ON
	cmake --build --preset release -j $(JOBS) --target benchmarks
	cmake --preset release -DAPRIORI_BUILD_PERF=OFF

fuzz:
	@scripts/install-deps.sh core clang
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target parse_fuzzer formats_fuzzer
	scripts/run-fuzz.sh build/fuzz/bin $(FUZZ_SECONDS)
	scripts/run-fuzz.sh build/fuzz/bin $(FUZZ_SECONDS) formats_fuzzer fuzz/formats_corpus

demo: build
	scripts/demo.sh build/release/bin

compare: build
	@scripts/install-deps.sh plot
	scripts/compare.sh build/release/bin

speed: build
	@scripts/install-deps.sh speed
	scripts/speed.sh build/release/bin

# REPEAT, THREADS, DATA, OUT and GEN_ROWS reach the script through the
# environment (a quick run: make scaling REPEAT=1 THREADS="1 2" GEN_ROWS=20000).
.PHONY: scaling
scaling: build
	@scripts/install-deps.sh plot
	scripts/scaling.sh build/release/bin

mpi-bench: build
	@scripts/install-deps.sh plot
	scripts/mpi-bench.sh build/release/bin

# STATS reaches the script through the environment, as one word that make
# neither expands ($(value): a backtick or $(...) stays part of the path) nor
# cuts into recipe lines (a line end in it would start a command of its own).
# Nor does make put STATS itself into the recipe's environment, which would
# expand it there.
unexport STATS
plot: export APRIORI_PLOT_STATS = $(value STATS)
plot:
	@scripts/install-deps.sh plot
	scripts/plot.sh "$$APRIORI_PLOT_STATS"

format:
	@scripts/install-deps.sh format
	clang-format -i $(SOURCES)

format-check:
	@scripts/install-deps.sh format
	clang-format --dry-run --Werror $(SOURCES)

# The manual pages are made with the programs (help2man, from their --help).
install: build
	cmake --install build/release --prefix "$(PREFIX)"

# Its own build folder, build/odr.
odr-check:
	@scripts/install-deps.sh core
	JOBS=$(JOBS) scripts/odr-check.sh

clean:
	rm -rf build
