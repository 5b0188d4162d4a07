# Quick start: `make run` (the door on a sample board, in this terminal) and
# `make test` (every test). See README.md.
# ARCH=arm64, armhf (or s390x, for the unit tests) cross-builds into
# build-<arch> with cmake/toolchain-<arch>.cmake; the tests run under qemu-user.
ARCH     ?=
ifeq ($(ARCH),)
BUILD    ?= build
DEPS     := build
else
BUILD    ?= build-$(ARCH)
DEPS     := cross-$(ARCH)
CROSS    := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-$(ARCH).cmake
endif
BOARD    ?= $(BUILD)/sample-board
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local

.PHONY: all build deps-build deps-test run test unit-test asan fuzz format clean install uninstall dist deb deb-check

all: build

# configure <dir> <cmake options>: configures the build in <dir> unless a
# configure there has already succeeded (CMake writes <dir>/Makefile only
# then). A failed one takes its cache with it, so the next run starts afresh
# rather than from what it could not find.
configure = test -f $(1)/Makefile || { \
  cmake -S . -B $(1) $(2) >/dev/null || { rm -f $(1)/CMakeCache.txt; exit 1; }; }

build: deps-build
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo $(CROSS))
	cmake --build $(BUILD) -j $(JOBS)

# What the build needs, and for the tests what they need too, installed
# (as root) or named (otherwise) before CMake looks for any of it.
deps-build:
	@tools/install-deps.sh $(DEPS)

deps-test:
	@tools/install-deps.sh test $(filter cross-%,$(DEPS))

# The door, mkboard, velnora-run, the manual pages, the README with docs/ and the samples
# under PREFIX (DESTDIR=/tmp/x stages them there, as a package build does).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# Takes away what the last install wrote (give the same DESTDIR).
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# A release tarball, build/velnora-<version>-linux-<machine>.tar.gz: one
# directory to unpack as the door's directory on the board.
dist: build
	cmake --build $(BUILD) --target dist

# A Debian package, $(BUILD)/velnora_1.0.0-1_<arch>.deb (ARCH=arm64 or
# armhf: build-<arch>/...), checked with lintian.
deb: build
	@tools/install-deps.sh deb
	cmake --build $(BUILD) --target deb
	lintian --fail-on error $(BUILD)/velnora_*-1_*.deb

# The package installed and removed again on a fresh Debian (debootstrap):
# the door runs a sample board there, and nothing is left behind.
deb-check: deb
	tools/deb-check $(BUILD)/velnora_*-1_$$(dpkg --print-architecture).deb

# Lays out a fresh sample board and starts the door on it, locally.
run: build
	@rm -rf $(BOARD)
	@$(BUILD)/mkboard $(BOARD)
	@cd $(BOARD)/DOORS/VELNORA && DOOR_DRIVE_C=$(abspath $(BOARD)) $(abspath $(BUILD))/velnora local; \
	  code=$$?; echo "velnora ended with exit code $$code"

# A build configured without the tests (make run on a machine without
# GoogleTest) is configured again with them.
configure_tests = grep -qsx 'VELNORA_TESTS:STRING=ON' $(BUILD)/CMakeCache.txt || rm -f $(BUILD)/Makefile; \
  $(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORA_TESTS=ON $(CROSS))

test: deps-test
	@$(configure_tests)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The unit tests and the readers' replays, without the end-to-end tests.
unit-test: deps-test
	@$(configure_tests)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -E '^e2e\.'

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps-test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELNORA_SANITIZE=ON -DVELNORA_TESTS=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure --no-tests=error -j $(JOBS)

# libFuzzer on every reader (tests/fuzz/fuzz_<name>.cpp), FUZZ_SECONDS each
# (clang). FUZZ_TARGETS picks some: make fuzz FUZZ_TARGETS="keys telnet".
# FUZZ_JOBS=N runs N fuzzing processes per target side by side, on one
# corpus, and adds up their counts: make fuzz FUZZ_JOBS=$$(nproc).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?= $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
# The longest input worth making, for targets that read only the start of
# one (the rest never changes what they do); others take libFuzzer's own.
FUZZ_MAX_LEN = callerkeys=64 keys=64 console=160 telnet=256 callerstream=1024
# tests/fuzz/<name>.dict, where there is one: the words the reader knows.
fuzz_opts = $$(for kv in $(FUZZ_MAX_LEN); do [ "$${kv%%=*}" = $$t ] && echo -max_len=$${kv\#*=}; done) \
  $$([ -f tests/fuzz/$$t.dict ] && echo -dict=$$PWD/tests/fuzz/$$t.dict)
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORA_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && cp -n tests/fuzz/corpus/$$t/* build-fuzz/corpus/$$t/ 2>/dev/null; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; opts="$(fuzz_opts)"; \
	  if [ "$(FUZZ_JOBS)" -gt 1 ]; then \
	    rm -rf build-fuzz/jobs-$$t && mkdir -p build-fuzz/jobs-$$t && \
	    (cd build-fuzz/jobs-$$t && ../tests/fuzz/fuzz_$$t $$opts -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	      -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	      "$$PWD/../corpus/$$t" > ../fuzz_$$t.log 2>&1); rc=$$?; \
	    cat build-fuzz/jobs-$$t/fuzz-*.log >> build-fuzz/fuzz_$$t.log; \
	    awk '/^stat::number_of_executed_units/ {n += $$2} /^stat::average_exec_per_sec/ {r += $$2} \
	      END {printf "%d processes: %d inputs, %d a second\n", $(FUZZ_JOBS), n, r}' build-fuzz/jobs-$$t/fuzz-*.log; \
	  else \
	    build-fuzz/tests/fuzz/fuzz_$$t $$opts -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	      "$$PWD/build-fuzz/corpus/$$t" > build-fuzz/fuzz_$$t.log 2>&1; rc=$$?; \
	    tail -4 build-fuzz/fuzz_$$t.log; \
	  fi; \
	  [ $$rc = 0 ] || { grep -h -A20 "==ERROR\|SUMMARY" build-fuzz/fuzz_$$t.log | head -40; exit $$rc; }; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz
