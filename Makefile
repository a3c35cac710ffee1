# Kelvane: the commands of README.md. Every target installs what is missing first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
RUN_DIR   := build/release
TEST_DIR  := build/test
BENCH_DIR := build/bench
FUZZ_DIR  := build/fuzz
FUZZ_SECONDS ?= 600
SOAK_SECONDS ?= 60

.PHONY: setup release run test bench fuzz soak screenshot clean

setup:
	@scripts/setup.sh

# The program and the tool in release mode, without the tests.
release: setup
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS)

run: release
	scripts/run-demo.sh $(RUN_DIR)

test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: setup
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF -DKELVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	scripts/run-benchmarks.sh $(BENCH_DIR)

# 8 processes share one indexed table for SOAK_SECONDS of random operations
# (sanitized build), then the table and its index are checked.
soak: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
	cmake --build $(TEST_DIR) --target shared_index_soak -j $(JOBS)
	$(TEST_DIR)/tests/shared_index_soak $(SOAK_SECONDS) 8

# libFuzzer targets (clang). FUZZ_SECONDS per target, e.g. make fuzz FUZZ_SECONDS=60
fuzz: setup
	CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# docs/screenshot.png: the window on the demo log, painted offscreen.
screenshot: release
	scripts/screenshot.sh $(RUN_DIR)

clean:
	rm -rf build
