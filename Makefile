# Quick start: `make run` (the door on a sample board, in this terminal) and
# `make test` (every test). See README.md.
BUILD    ?= build
BOARD    ?= $(BUILD)/sample-board
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build deps-build run test asan fuzz format clean

all: build

build: deps-build
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps-build:
	@tools/install-deps.sh build

# Lays out a fresh sample board and starts the door on it, locally.
run: build
	@rm -rf $(BOARD)
	@$(BUILD)/mkboard $(BOARD)
	@cd $(BOARD)/DOORS/VELNORA && DOOR_DRIVE_C=$(abspath $(BOARD)) $(abspath $(BUILD))/velnora local; \
	  code=$$?; echo "velnora ended with exit code $$code"

test: build
	@tools/install-deps.sh test
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@tools/install-deps.sh test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELNORA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# libFuzzer on every reader (tests/fuzz/fuzz_<name>.cpp), FUZZ_SECONDS each
# (clang). FUZZ_TARGETS picks some: make fuzz FUZZ_TARGETS="keys telnet".
# FUZZ_FORK=N runs N fuzzing processes per target (libFuzzer's -fork); the
# last "#count" line is then the inputs run by all of them.
FUZZ_SECONDS ?= 60
FUZZ_FORK ?= 0
FUZZ_TARGETS ?= $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORA_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && cp -n tests/fuzz/corpus/$$t/* build-fuzz/corpus/$$t/ 2>/dev/null; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  build-fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(if $(filter-out 0,$(FUZZ_FORK)),-fork=$(FUZZ_FORK)) \
	    "$$PWD/build-fuzz/corpus/$$t" > build-fuzz/fuzz_$$t.log 2>&1; rc=$$?; \
	  tail -4 build-fuzz/fuzz_$$t.log; [ $$rc = 0 ] || exit $$rc; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz
