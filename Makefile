# The two set-up commands of the project: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps package-deps configure build run test test-normal test-sanitize fuzz bench \
	package package-check clean

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh test

package-deps:
	@scripts/install-deps.sh package

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: test-deps
	@$(MAKE) --no-print-directory build
	@scripts/run.sh $(BUILD_DIR)

# Every test: the normal build (g++, warnings as errors), then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang++), then the fuzzers,
# then the Debian package, built and checked.
test: test-deps
	@$(MAKE) --no-print-directory test-normal
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory package-check

test-normal:
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DWATERLEVEL_WERROR=ON"
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_CXX_COMPILER=clang++ -DWATERLEVEL_WERROR=ON \
	  -DWATERLEVEL_SANITIZE=ON -DWATERLEVEL_FUZZ=ON -DWATERLEVEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	scripts/sanitized-ctest.sh $(SANITIZE_DIR) -j $(JOBS)

fuzz:
	scripts/fuzz.sh $(SANITIZE_DIR)

bench: deps
	@$(MAKE) --no-print-directory build
	scripts/bench.sh $(BUILD_DIR)

# The binary Debian package, dist/waterlevel_<version>_<arch>.deb.
package: package-deps
	scripts/package.sh $(JOBS)

# The package built anew, then lintian, appstreamcli and desktop-file-validate on it.
package-check: package
	scripts/package-check.sh

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) build-package
