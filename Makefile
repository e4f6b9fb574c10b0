# Tarvex: build, test, benchmark and run.
# Every target first installs what is missing (Debian 12 packages), then configures and builds.

BUILD_DIR  ?= build
JOBS       ?= $(shell nproc)
SANITIZE   ?=

TEST_DIR   := $(BUILD_DIR)/test$(if $(SANITIZE),-$(SANITIZE))
BENCH_DIR  := $(BUILD_DIR)/release

.PHONY: all deps test bench clean

all: test

deps:
	@scripts/install-deps

$(TEST_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=$(SANITIZE)

test: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j$(JOBS)
	cd $(TEST_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS) --timeout 300

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j$(JOBS) --target tarvex_bench
	QT_QPA_PLATFORM=offscreen $(BENCH_DIR)/bench/tarvex_bench

clean:
	rm -rf $(BUILD_DIR)
