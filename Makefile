# The two commands a newcomer needs: `make test` and `make run`.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build test test-repeat run run-kivo bench test-asan test-tsan clean

all: build

setup:
	./scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test program three times over in one process, shuffled: finds tests
# that pass only once. Not part of `make test`; TESTS=<pattern> limits it.
test-repeat: build
	./scripts/test-repeat $(BUILD) $(JOBS) '$(or $(TESTS),.)'

run: build
	./scripts/run-qncad $(BUILD)

# Kivo on its demo; `make run-kivo ARGS=-d` opens its console instead.
run-kivo: build
	./scripts/run-kivo $(BUILD) $(ARGS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	./scripts/run-bench $(BUILD)

# Reports from inside fontconfig and Qt, which are not built with the
# sanitizers, are not ours: the suppression files name them.
# The GCC 12 sanitizer runtime guesses the extent of a thread-local block of a
# library loaded at run time from a header older glibc put before it; on this
# glibc it reads ASan's own chunk header instead, and the leak scan at exit
# faults whenever such a block starts 16 bytes into a page (gnutls's, which
# FFmpeg brings in with the movie plug-ins). Those blocks are ordinary heap
# chunks that the scan still reaches through each thread's TLS.
test-asan:
	ASAN_OPTIONS=intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/port/mfc/gui/tests/lsan.supp \
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQN_SANITIZE=address,undefined -DQN_BUILD_BENCH=OFF"

test-tsan:
	TSAN_OPTIONS=suppressions=$(CURDIR)/port/mfc/gui/tests/tsan.supp \
	$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DQN_SANITIZE=thread -DQN_BUILD_BENCH=OFF"

clean:
	rm -rf build build-asan build-tsan
