# One command to play, one to test; each installs and builds what it needs.
JOBS ?= $(shell nproc)
ARGS ?=
# Seconds each fuzz target runs in `make test`.
FUZZ_SECONDS ?= 10
PREFIX ?= /usr/local

.PHONY: deps configure build run test test-asan fuzz-build fuzz-smoke release install bench screenshots clean format

deps:
	@bash scripts/install-deps.sh

build/CMakeCache.txt: CMakePresets.json
	cmake --preset default
	@touch $@

configure: deps build/CMakeCache.txt

build: configure
	cmake --build build -j $(JOBS)

run: build
	./build/merge-arena $(ARGS)

test: build fuzz-build
	bash scripts/check-format.sh
	cd build && ctest --output-on-failure -j $(JOBS)
	bash scripts/fuzz.sh smoke $(FUZZ_SECONDS)

# The fuzz targets: clang with address and undefined-behaviour sanitizers, in build-fuzz/.
build-fuzz/CMakeCache.txt:
	cmake --preset fuzz

fuzz-build: deps build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh smoke $(FUZZ_SECONDS)

test-asan: deps
	cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

release: deps
	cmake --preset release
	cmake --build build-release -j $(JOBS)

install: release
	cmake --install build-release --prefix $(PREFIX)

bench: build
	for b in build/*_bench; do echo "== $$b"; $$b; done

screenshots: build
	bash scripts/screenshots.sh

format:
	clang-format -i $$(git ls-files -- '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-release build-fuzz
