# Quorrel: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install the Debian packages that are missing first (as root), so they work on a fresh
# Debian 12 machine.

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

PACKAGES := cmake ninja-build g++ pkg-config \
            qt6-base-dev qt6-base-private-dev qt6-svg-dev libsqlite3-dev libsodium-dev \
            libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "Missing Debian packages:" $$missing; echo "Run as root, or install them."; exit 1; \
	  fi; \
	  echo "Installing:" $$missing; \
	  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program directory is $(BUILD)/bin: the executable, Files.mdb, System.mdw, Quorrel.ini
# and QUORREL.HLP. The build creates the data files there, never overwriting them.
run: build
	$(BUILD)/bin/quorrel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
