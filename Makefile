# Thin wrapper over CMake. `make run` and `make test` install what they need.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
CI         ?=

ifneq ($(CI),)
CMAKE_ARGS += -DVELMORA_WERROR=ON
endif

.PHONY: all deps build run test test-asan test-tsan bench assets-preview clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# Unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=address,undefined -DVELMORA_BUILD_BENCH=OFF $(CMAKE_ARGS)
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) -L unit --timeout 900

# Threaded code under ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread -DVELMORA_BUILD_BENCH=OFF $(CMAKE_ARGS)
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threads --timeout 900

bench: build
	@./scripts/bench.sh $(BUILD)

# One labelled contact sheet per graphics set: $(BUILD)/assets-preview/contact_q<n>.png
assets-preview: build
	@$(BUILD)/tools/assetc/assetc --preview $(BUILD)/assets $(BUILD)/assets-preview

clean:
	rm -rf $(BUILD) build-asan build-tsan out
