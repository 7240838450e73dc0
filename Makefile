# Thin wrapper around CMake: `make run` and `make test` do all the set-up.
# Every target that builds first runs tools/install-deps for what that target
# needs (see the groups there), which installs the Debian packages that are
# missing (and does nothing when none is).
BUILD ?= build
SAN_BUILD ?= build-san
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DATA ?= data
# Passed to every configure, e.g. CMAKE_ARGS=-DKESTRANE_WERROR=OFF.
CMAKE_ARGS ?=

.PHONY: all deps build run test test-san lint fuzz bench install clean

all: build

# The packages of the target being made (a prerequisite inherits DEPS).
DEPS = build
deps:
	@tools/install-deps $(DEPS)

$(BUILD)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(CMAKE_ARGS)

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program in $(DATA)/, seeded with the sample PAKs (never
# overwriting). Needs neither GoogleTest nor any other test tool: a build
# tree made here has its tests only when GoogleTest is there.
run: DEPS = run
run: | deps
	@[ -f $(BUILD)/Makefile ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS) \
	  -DKESTRANE_TESTS=$$(tools/install-deps --check test > /dev/null 2>&1 && echo ON || echo OFF)
	cmake --build $(BUILD) -j $(JOBS) --target kestrane
	@mkdir -p $(DATA)
	@for f in samples/*.PAK; do [ -e "$$f" ] || continue; \
	  [ -e "$(DATA)/$$(basename $$f)" ] || cp "$$f" "$(DATA)/"; done
	cd $(DATA) && $(abspath $(BUILD))/kestrane

# After the run, the reason of every skipped test.
test: DEPS = test
test: build
	@[ -f $(BUILD)/CTestTestfile.cmake ] || { cmake -S . -B $(BUILD) -DKESTRANE_TESTS=ON && \
	  cmake --build $(BUILD) -j $(JOBS); }
	@cd $(BUILD) && { ctest --output-on-failure -j $(JOBS); rc=$$?; \
	  $(CURDIR)/tools/skipped-tests Testing/Temporary/LastTest.log; exit $$rc; }

test-san: DEPS = test-san
test-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && { ctest --output-on-failure -j $(JOBS); rc=$$?; \
	  $(CURDIR)/tools/skipped-tests Testing/Temporary/LastTest.log; exit $$rc; }

# The formatting of every C++ file, and clang-tidy (the checks of .clang-tidy)
# over src/ from the build's compile_commands.json; any finding fails.
LINT_FILES = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.hpp')
lint: DEPS = lint
lint: deps $(BUILD)/Makefile
	@for tool in clang-format run-clang-tidy; do command -v $$tool > /dev/null || \
	  { echo "make lint needs $$tool (Debian packages clang-format, clang-tidy)"; exit 1; }; done
	@echo "clang-format: $(words $(LINT_FILES)) files"
	@clang-format --dry-run -Werror $(LINT_FILES)
	@echo "clang-tidy: src/"
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet -extra-arg=-Wno-unknown-warning-option \
	  '$(CURDIR)/src/' > $(BUILD)/clang-tidy.log 2>&1 || \
	  { grep -E 'warning:|error:' $(BUILD)/clang-tidy.log | sort -u; exit 1; }

# Each libFuzzer target for FUZZ_SECONDS (default 60) from its saved corpus.
fuzz: DEPS = fuzz
fuzz: deps
	fuzz/run

bench: DEPS = bench
bench: deps
	bench/run

# A stripped release build of the program and its modules (no tests), its
# man page and the sample PAKs, under $(PREFIX) (in $(DESTDIR) if given:
# `make install DESTDIR=/tmp/stage PREFIX=/usr` stages a package).
install: DEPS = install
install: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRANE_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target kestrane
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_BUILD) --strip

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(RELEASE_BUILD) build-fuzz
