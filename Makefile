# The two commands that set up everything on a fresh Debian/Ubuntu machine:
#   make run    build (Release) and play the embedded song
#   make test   build and run every test, then the same tests under ASan+UBSan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps build run test test-main test-asan bench windows clean

all: build

deps:
	@bash tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/guntavel

test: test-main test-asan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGUNTAVEL_SANITIZE=ON -DGUNTAVEL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target guntavel_tests songbuilder
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	./$(BUILD)/guntavel_bench

# The 32-bit Windows program, cross-built with MinGW-w64: $(WIN_BUILD)/guntavel.exe
WIN_BUILD ?= build-win
windows:
	@bash tools/ensure-deps.sh g++-mingw-w64-i686
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD) -j $(JOBS) --target guntavel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD)
