# Quick start: `make run` (the door on a sample board, in this terminal) and
# `make test` (every test). See README.md.
BUILD    ?= build
BOARD    ?= $(BUILD)/sample-board
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build deps-build run test asan format clean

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan
