# Kelvari Desktop — top-level commands. See README.md.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run serve test bench fuzz install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The desktop app on the embedded backend with the demo organisation; without a display,
# the same pages as a website.
run: build
	@scripts/run-app $(BUILD)

# The website: kelvari-backend serving the client build and the backend on one port.
serve: build
	@scripts/serve $(BUILD)

# Every test: C++ unit tests, client unit tests, end-to-end flows in Chromium and in the real
# window under Xvfb. All are registered with CTest.
test: build
	@scripts/test-all $(BUILD)

bench: build
	@scripts/bench-all $(BUILD)

fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DKELVARI_FUZZ=ON -DKELVARI_BUILD_SHELL=OFF -DKELVARI_BUILD_CLIENT=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	@cmake --build $(BUILD)-fuzz -j $(JOBS)
	@scripts/fuzz-all $(BUILD)-fuzz

install: build
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD) $(BUILD)-fuzz
