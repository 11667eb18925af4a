# Thin wrapper over CMake. `make run` and `make test` install what they need.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
CI         ?=

ifneq ($(CI),)
CMAKE_ARGS += -DVELMORA_WERROR=ON
endif

# The sanitizer trees: Debug at -O1, no benchmarks, and no asset build of
# their own: their tests read the asset tree of $(BUILD).
SANITIZER_ARGS = -DCMAKE_BUILD_TYPE=Debug -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_ASSETS=OFF \
  -DVELMORA_ASSETS_DIR=$(abspath $(BUILD))/assets -DVELMORA_TEST_TIMEOUT=1800

.PHONY: all deps build assets run test test-asan test-tsan fuzz lint bench soak assets-preview phone-layers clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

# The compiled asset tree alone ($(BUILD)/assets), for the sanitizer trees.
assets: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target velmora_assets

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every test once more under AddressSanitizer (with its leak checker) and
# UndefinedBehaviorSanitizer, the programs the tests start included.
test-asan: assets
	@cmake -S . -B build-asan -G Ninja $(SANITIZER_ARGS) -DVELMORA_SANITIZE=address,undefined $(CMAKE_ARGS)
	@cmake --build build-asan -j $(JOBS)
	@ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The threaded tests under ThreadSanitizer; only what they need is built.
test-tsan: assets
	@cmake -S . -B build-tsan -G Ninja $(SANITIZER_ARGS) -DVELMORA_SANITIZE=thread $(CMAKE_ARGS)
	@cmake --build build-tsan -j $(JOBS) --target tests_threads
	@ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threads

# Each libFuzzer target over its seeds and a few seconds of fuzzing, in a
# clang tree of its own that builds only the fuzz targets' libraries.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_FUZZ=ON \
	  -DVELMORA_BUILD_ASSETS=OFF -DVELMORA_BUILD_BENCH=OFF $(CMAKE_ARGS)
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@ctest --test-dir build-fuzz --output-on-failure -j $(JOBS) -L fuzz

# What a phone build compiles: the game's layers and libvelmora.so, without
# the desktop shell, the tools, the tests or the assets. The library links
# with --no-undefined and this tree does not look for the desktop's own
# libraries, so a desktop-only call outside shell/ fails to build here.
phone-layers: deps
	@cmake -S . -B build-phone -G Ninja -DVELMORA_BUILD_SHELL=OFF $(CMAKE_ARGS)
	@cmake --build build-phone -j $(JOBS) --target velmora_jni

# clang-tidy over our sources (.clang-tidy); the bug-prone checks must pass.
lint: deps $(BUILD)/build.ninja
	@JOBS=$(JOBS) ./scripts/lint.sh $(BUILD)

bench: build
	@./scripts/bench.sh $(BUILD)

# Autoplayed runs for SOAK_MINUTES of game time (default 20): resident memory
# and open files at the start of each run, which must not grow.
soak: build
	@./scripts/soak.sh $(BUILD)

# One labelled contact sheet per graphics set: $(BUILD)/assets-preview/contact_q<n>.png
assets-preview: build
	@$(BUILD)/tools/assetc/assetc --preview $(BUILD)/assets $(BUILD)/assets-preview

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-phone out
