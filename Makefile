# Tarvex: build, test, benchmark and run.
# Every target first installs what is missing (Debian 12 packages), then configures and builds.

BUILD_DIR  ?= build
JOBS       ?= $(shell nproc)
SANITIZE   ?=

TEST_DIR   := $(BUILD_DIR)/test$(if $(SANITIZE),-$(SANITIZE))
BENCH_DIR  := $(BUILD_DIR)/release
RUN_DIR    := $(BUILD_DIR)/run
RUN_HOME   ?= $(BUILD_DIR)/home
RUN_ARGS   ?=
HEADLESS_ARGS ?= --headless --demo

.PHONY: all deps test bench run fuzz package clean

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

# Opens the window on a home folder under build/. Without a display it runs the headless demo
# instead (stop it with Ctrl+C; HEADLESS_ARGS="--headless --demo --duration 10" runs for ten
# seconds).
run: deps
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RUN_DIR) -j$(JOBS) --target tarvex dorrel
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo instead."; \
		$(RUN_DIR)/bin/tarvex $(HEADLESS_ARGS) --home $(RUN_HOME); \
	else \
		$(RUN_DIR)/bin/tarvex $(RUN_ARGS) --home $(RUN_HOME); \
	fi

# The gateway frame and payload parsers under libFuzzer for FUZZ_SECONDS, starting from the
# corpus under tests/; findings land in $(FUZZ_DIR)/findings. Needs clang, installed here only.
FUZZ_DIR     := $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/install-deps clang libfuzzer-14-dev
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings
	cp -n tests/notify/ondrafuzz/* $(FUZZ_DIR)/corpus/
	$(FUZZ_DIR)/ondra_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/ $(FUZZ_DIR)/corpus

# The Debian package build/tarvex_<version>_amd64.deb, checked by lintian (a Release build of
# its own under build/package/; the tests stay out of it). See scripts/build-package.
package: deps
	@scripts/install-deps --package
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) scripts/build-package

clean:
	rm -rf $(BUILD_DIR)
