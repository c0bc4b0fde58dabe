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

test-python:
	QUILLET_BUILD_DIR=$(abspath $(BUILD)) PYTHONPATH=$(abspath $(BUILD))/python \
	  $(PYTHON) -m pytest -q tests/python

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: bootstrap
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_ARGS="-DQUILLET_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug" build test-cpp

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target cdp_bench
	@echo "run: $(BUILD)/bench/cdp_bench [rounds] [rows]"

clean:
	rm -rf $(BUILD) build-asan
