# The two commands that set up everything on a fresh Debian/Ubuntu machine:
#   make run    build (Release) and play the embedded song
#   make test   build and run every test, then the unit tests under ASan+UBSan
#               and ThreadSanitizer, with a short pass of each fuzzing harness
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps build run test test-main test-asan test-tsan test-fuzz fuzz fuzz-build bench windows clean

all: build

deps:
	@bash tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/guntavel

test: test-main test-asan test-fuzz test-tsan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGUNTAVEL_SANITIZE=ON -DGUNTAVEL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target guntavel_tests songbuilder
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The unit and fake-device tests under ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGUNTAVEL_TSAN=ON -DGUNTAVEL_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target guntavel_tests songbuilder
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L unit

# The libFuzzer harnesses (clang, ASan+UBSan): test-fuzz gives each
# FUZZ_SECONDS on its corpus, fuzz gives each FUZZ_LONG_SECONDS, one after
# the other. Findings land in $(FUZZ_BUILD) as <harness>-crash-..., -timeout-...
# An input that runs longer than FUZZ_TIMEOUT seconds is a hang; the short
# pass allows more, so a busy machine cannot fail it.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 45
FUZZ_TIMEOUT ?= 5
FUZZ_LONG_SECONDS ?= 3600
FUZZ_FLAGS = -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=2048 -max_len=16384 -dict=tests/fuzz/xm.dict -print_final_stats=1
FUZZ_SEEDS = tests/fuzz/seeds tests/data/modules/libxm-tests
fuzz: FUZZ_SECONDS = $(FUZZ_LONG_SECONDS)
fuzz: FUZZ_TIMEOUT = 1
fuzz-build: deps
	@bash tools/ensure-deps.sh clang libclang-rt-14-dev
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DGUNTAVEL_FUZZ=ON -DGUNTAVEL_BENCH=OFF -DGUNTAVEL_TOOLS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_load fuzz_play
test-fuzz fuzz: fuzz-build
	for harness in fuzz_load fuzz_play; do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$harness && \
	  ./$(FUZZ_BUILD)/tests/$$harness $(FUZZ_FLAGS) -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ_BUILD)/$$harness- $(FUZZ_BUILD)/corpus-$$harness $(FUZZ_SEEDS) || exit 1; \
	done

bench: build
	./$(BUILD)/guntavel_bench

# The 32-bit Windows program, cross-built with MinGW-w64: $(WIN_BUILD)/guntavel.exe
WIN_BUILD ?= build-win
windows:
	@bash tools/ensure-deps.sh g++-mingw-w64-i686
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD) -j $(JOBS) --target guntavel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
