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

.PHONY: all deps test bench run clean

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

clean:
	rm -rf $(BUILD_DIR)
