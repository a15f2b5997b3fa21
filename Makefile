# Quorrel. Once, as root:   sudo make deps     (installs the Debian packages the build needs)
# Then, as yourself:        make run           (builds the program, sets up build/bin, starts it)
#                           make test          (builds and runs every test)
#                           make bench         (builds the benchmarks in Release, runs them)
#                           make package       (builds build-package/quorrel_<version>_amd64.deb)
#                           make tidy          (clang-tidy over the program's sources)
# Every target but `deps` only checks that the packages are there; none needs root. Run as
# root (as CI does), they install what is missing themselves.

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# Release as Debian builds its packages: at -O2 (GCC 12 at -O3 warns falsely of -Wrestrict in
# std::string's inlined code).
RELEASE := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"

# qt6-wayland: the Wayland platform plugin, so that the window runs natively on a Wayland
# session. desktop-file-utils and appstream validate the desktop entry and the metainfo;
# clang-format checks the formatting and clang-tidy the code; dpkg-dev and file let CPack find
# the package's dependencies.
PACKAGES := cmake ninja-build g++ pkg-config \
            qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-wayland libsqlite3-dev libsodium-dev \
            libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core \
            sqlite3 clang-format clang-tidy desktop-file-utils appstream dpkg-dev file

.PHONY: all deps check-deps configure build run test bench package sanitize format-check tidy \
        clean

all: build

# Installs what is missing (root only; everything else works as any user).
deps:
	@missing=$$($(MAKE) -s --no-print-directory missing-packages); \
	if [ -z "$$missing" ]; then echo "Every package the build needs is installed."; exit 0; fi; \
	if [ "$$(id -u)" -ne 0 ]; then \
	  echo "Missing Debian packages:" $$missing; echo "Run: sudo make deps"; exit 1; \
	fi; \
	echo "Installing:" $$missing; \
	apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing

# As root: the same as deps. As anyone else: fails, naming what is missing, unless nothing is.
check-deps:
	@missing=$$($(MAKE) -s --no-print-directory missing-packages); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then $(MAKE) --no-print-directory deps; \
	  else echo "Missing Debian packages:" $$missing; echo "Run once: sudo make deps"; exit 1; fi; \
	fi

.PHONY: missing-packages
missing-packages:
	@for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done

configure: check-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORREL_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program directory is $(BUILD)/bin: the executables, Files.mdb, System.mdw, Quorrel.ini,
# Sample.mdb and QUORREL.HLP. The build creates the data files there, never overwriting them.
# Only the program is built here, not the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target program
	$(BUILD)/bin/quorrel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Benchmarks are built in Release, in a build directory of their own, and never run as tests.
bench: check-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja $(RELEASE) -DQUORREL_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target run_benchmarks

package: check-deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja $(RELEASE) -DQUORREL_BUILD_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/quorrel_*.deb

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the test that caused it. This build also makes every compiler warning an error
# (QUORREL_WERROR), so that CI checks the warnings without a build of its own; the other
# targets only show them.
sanitize: check-deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORREL_BUILD_TESTS=ON -DQUORREL_SANITIZE=ON -DQUORREL_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The committed .clang-format over every tracked C++ source.
format-check: check-deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# clang-tidy with the committed .clang-tidy over the program's and the tools' own sources and
# headers, those in the folders TIDY_SOURCES names: not the tests, the benchmarks, the fuzz
# target or what CMake generates in $(BUILD). The files and their flags come from $(BUILD)/compile_commands.json;
# only the configure step is needed, no build. Any finding fails it (run-clang-tidy-14 has no
# -warnings-as-errors, so .clang-tidy makes every finding an error too). It takes about 4.5
# minutes on two cores, so it covers all of these sources.
TIDY_SOURCES := ^$(CURDIR)/(app|data|platform|resources|run|tools|ui)/
tidy: configure
	@if command -v run-clang-tidy-14 >/dev/null 2>&1; then \
	  run-clang-tidy-14 -p $(BUILD) -j $(JOBS) -quiet -header-filter='$(TIDY_SOURCES)' \
	    '$(TIDY_SOURCES).*\.cpp$$'; \
	else \
	  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$$/\1/p' $(BUILD)/compile_commands.json | \
	    grep -E '$(TIDY_SOURCES).*\.cpp$$' | \
	    xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet -header-filter='$(TIDY_SOURCES)' \
	      -warnings-as-errors='*'; \
	fi

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(SANITIZE_BUILD)
