# Kelvane: the commands of README.md. Every target installs what is missing first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
RUN_DIR   := build/release
TEST_DIR  := build/test
BENCH_DIR := build/bench
FUZZ_DIR  := build/fuzz
FUZZ_SECONDS ?= 600
SOAK_SECONDS ?= 60
MODEL_DIR := build/model
SECONDS ?= 60

.PHONY: setup release run test bench fuzz soak model crash screenshot clean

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

# The model-based random test on new seeds for SECONDS seconds (sanitized
# build of its own), e.g. make model SECONDS=1800; a fault prints its seed
# and the shortest sequence of steps that shows it.
model: setup
	cmake -S . -B $(MODEL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_GUI=OFF
	cmake --build $(MODEL_DIR) --target kelvane_cli_tests -j $(JOBS)
	KELVANE_MODEL_SECONDS=$(SECONDS) $(MODEL_DIR)/tests/kelvane_cli_tests --gtest_filter='ModelTest.NewSeeds*'

# The kill test for SECONDS seconds (the sanitized build of `model`), e.g.
# make crash SECONDS=600: two kelvane-db writers on one indexed table with
# memos are killed at random moments and the files are checked after every
# kill; as root the last fifth runs on a 2 MB tmpfs until the disk is full.
# A loss prints its seed (KELVANE_CRASH_SEED=n replays it).
crash: setup
	cmake -S . -B $(MODEL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_GUI=OFF
	cmake --build $(MODEL_DIR) --target kelvane_cli_tests -j $(JOBS)
	KELVANE_CRASH_SECONDS=$(SECONDS) $(MODEL_DIR)/tests/kelvane_cli_tests \
	  --gtest_filter='CrashTest.NewSeeds*:CrashTest.AFullDisk*'

# libFuzzer targets (clang). FUZZ_SECONDS per target, e.g. make fuzz FUZZ_SECONDS=60
fuzz: setup
	CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# docs/screenshot.png and docs/gallery-window.png: the window and its gallery
# on the demo log, painted offscreen.
screenshot: release
	scripts/screenshot.sh $(RUN_DIR)

clean:
	rm -rf build
