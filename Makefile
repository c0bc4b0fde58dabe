# `make demo`: install what is missing, build, run the quickstart on the in-memory engine.
# `make test`: install what is missing (chromium included), build, run every C++ and Python test.
PYTHON    ?= /usr/bin/python3
BUILD     ?= build
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all build demo test test-cpp test-python asan bootstrap bootstrap-nobrowser bench clean

all: build

bootstrap:
	@bash scripts/bootstrap

bootstrap-nobrowser:
	@bash scripts/bootstrap --no-browser

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) $(CMAKE_ARGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The demo needs the Python module only: neither the tests nor the benchmarks.
demo: bootstrap-nobrowser $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quillet_python
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/quickstart.py

test: bootstrap
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory test-cpp test-python

test-cpp:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The Python cases run side by side when pytest-xdist is there: a module's
# cases that share its browser stay on one worker (tests/python/conftest.py),
# the others spread; one after the other without it.
PYTEST_JOBS ?= $(shell echo $$(( ($(JOBS) + 1) / 2 )))
PYTEST_PARALLEL = $(shell $(PYTHON) -c 'import xdist' 2>/dev/null && echo '-n $(PYTEST_JOBS) --dist loadgroup')
test-python:
	QUILLET_BUILD_DIR=$(abspath $(BUILD)) PYTHONPATH=$(abspath $(BUILD))/python \
	  $(PYTHON) -m pytest -q $(PYTEST_PARALLEL) tests/python

# One clang tree serves both sanitizer runs: the C++ tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (`make asan`) and the
# libFuzzer targets (`make fuzz`), so CI compiles the core twice (here and
# plain), not three times.
SAN_BUILD ?= build-san

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DPython3_EXECUTABLE=$(PYTHON) \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLET_SANITIZE=ON -DQUILLET_FUZZ=ON $(CMAKE_ARGS)

# Builds only what ctest runs (the test programs and the C library they drive).
asan: bootstrap
	@bash scripts/bootstrap --fuzz
	@$(MAKE) --no-print-directory $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS) --target quillet_cpp_tests
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# --- Fuzzing and ThreadSanitizer --------------------------------------------
# `make fuzz` builds the libFuzzer targets of tests/fuzz in the sanitizer tree
# (clang, ASan and UBSan on) and runs each over its seed corpus for
# FUZZ_SECONDS, the targets side by side (at most one per core); `make
# fuzz-ci` runs each briefly. New inputs go to $(SAN_BUILD)/corpus/<target>,
# findings to $(SAN_BUILD)/findings/. FUZZ_TARGETS picks a subset.
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 15
FUZZ_TARGETS ?= json_reader config png base64 tool_dispatch cdp_messages

.PHONY: fuzz fuzz-ci fuzz-build tsan

fuzz-build:
	@bash scripts/bootstrap --no-browser --fuzz
	@$(MAKE) --no-print-directory $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS) --target quillet_fuzzers

fuzz: fuzz-build
	@bash tests/fuzz/run $(SAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-ci: fuzz-build
	@bash tests/fuzz/run $(SAN_BUILD) $(FUZZ_CI_SECONDS) $(FUZZ_TARGETS)

# The threaded suites under ThreadSanitizer (each test program runs whole),
# and the C host's threads scenario.
TSAN_SUITES ?= test_cdp test_bridge test_engine test_engines_mock test_engines_cdp test_tools
tsan: bootstrap
	@$(MAKE) --no-print-directory BUILD=build-tsan CMAKE_ARGS="-DQUILLET_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
	  build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_SUITES) c_host_checks
	@export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QUILLET_SOURCE_DIR=$(CURDIR); \
	failed=""; \
	for t in $(TSAN_SUITES); do \
	  echo "tsan: $$t"; build-tsan/tests/$$t --gtest_brief=1 || failed="$$failed $$t"; \
	done; \
	echo "tsan: c_host_checks threads"; \
	build-tsan/src/sdk/c_host_checks threads || failed="$$failed c_host_checks:threads"; \
	if [ -n "$$failed" ]; then echo "tsan: FAILED:$$failed"; exit 1; fi; echo "tsan: all suites passed"

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target cdp_bench screencast_bench
	@echo "run: $(BUILD)/bench/cdp_bench [rounds] [rows]; $(BUILD)/bench/screencast_bench [seconds] [fps] [width] [height]"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-tsan
