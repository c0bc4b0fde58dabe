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

demo: bootstrap-nobrowser
	@$(MAKE) --no-print-directory build
	@if [ -f examples/quickstart.py ] && [ -d $(BUILD)/python/quillet ]; then \
	  PYTHONPATH=$(BUILD)/python $(PYTHON) examples/quickstart.py; \
	else \
	  echo "demo: the Python module is not available yet"; \
	fi

test: bootstrap
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory test-cpp test-python

test-cpp:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-python:
	@if [ -d tests/python ] && [ -d $(BUILD)/python/quillet ]; then \
	  QUILLET_BUILD_DIR=$(abspath $(BUILD)) PYTHONPATH=$(abspath $(BUILD))/python \
	    $(PYTHON) -m pytest -q tests/python; \
	else \
	  echo "test-python: no Python tests yet"; \
	fi

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: bootstrap
	@$(MAKE) --no-print-directory BUILD=build-asan CMAKE_ARGS="-DQUILLET_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug" build test-cpp

bench: build
	@ls $(BUILD)/bench/ 2>/dev/null || echo "no benchmarks built"

clean:
	rm -rf $(BUILD) build-asan
