# The two set-up commands of the project: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
PORTABLE_DIR ?= build-portable
CROSS_DIR ?= build-cross
WINDOWS_DIR ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps package-deps cross-deps configure build run test test-normal test-portable \
	test-cross test-sanitize test-windows fuzz bench package package-check package-windows clean \
	test-thread-sanitize
.PHONY: pot

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh test

package-deps:
	@scripts/install-deps.sh package

cross-deps:
	@scripts/install-deps.sh cross

# Each build is configured with its preset of CMakePresets.json, in the folder named here.
configure:
	cmake --preset normal -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: test-deps
	@$(MAKE) --no-print-directory build
	@scripts/run.sh $(BUILD_DIR)

# Every test: the normal build (g++, warnings as errors), the core and command-line
# tests again with the portable 128-bit integer and on i386, arm64 and s390x, then the
# whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang++), the core
# and the command line under ThreadSanitizer, then the fuzzers, then the Debian package,
# built and checked, then the Windows build and its window under wine.
# Last, the calculator's web page in headless Chromium.
test: test-deps
	@$(MAKE) --no-print-directory test-normal
	@$(MAKE) --no-print-directory test-portable
	@$(MAKE) --no-print-directory test-cross
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-thread-sanitize
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory package-check
	@$(MAKE) --no-print-directory test-windows
	@$(MAKE) --no-print-directory test-web

# The normal build, in the same folder as make build and make run, with warnings as
# errors; the setting stays in the folder's cache, so that a make build or make run after
# it does not build everything again.
test-normal:
	cmake --preset test-normal -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The core, the command line and their tests with the portable 128-bit integer in
# place of the compiler's unsigned __int128 (without Qt: no window, no plot module;
# without debug information, which would only slow the build).
test-portable:
	cmake --preset portable -B $(PORTABLE_DIR) $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_DIR) -j $(JOBS)
	cd $(PORTABLE_DIR) && ctest --output-on-failure -j $(JOBS)

# The same for i386 (run directly), arm64 and s390x (under qemu), with cross compilers.
test-cross: cross-deps
	scripts/test-cross.sh $(CROSS_DIR) $(JOBS)

test-sanitize:
	cmake --preset sanitize -B $(SANITIZE_DIR) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	scripts/sanitized-ctest.sh $(SANITIZE_DIR) -j $(JOBS)

# The core, the command line and their tests under ThreadSanitizer (clang++), without
# Qt: the command-line tests, those of the threads of --batch --jobs among them, with
# a program built the same way. A report fails the test it happens in.
test-thread-sanitize:
	cmake --preset thread-sanitize -B $(TSAN_DIR) $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	scripts/sanitized-ctest.sh $(TSAN_DIR) -j $(JOBS) -L cli

# The Windows build (mingw-w64) of the core and of waterlevel-calc, tested under wine.
test-windows:
	@scripts/install-deps.sh windows
	JOBS=$(JOBS) scripts/test-windows.sh $(WINDOWS_DIR) $(BUILD_DIR)

fuzz:
	scripts/fuzz.sh $(SANITIZE_DIR)

# The Windows window's size and start-up time beside the Linux window's, under wine
# (after make build and make test-windows).
.PHONY: bench-windows
bench-windows:
	scripts/bench-windows.sh $(WINDOWS_DIR) $(BUILD_DIR)

bench: deps
	@$(MAKE) --no-print-directory build
	scripts/bench.sh $(BUILD_DIR)

# The binary Debian package, dist/waterlevel_<version>_<arch>.deb.
package: package-deps
	scripts/package.sh $(JOBS)

# The Windows installers and portable programs: dist/waterlevel-<version>-x64.msi and
# -x86.msi (wixl, Debian's msitools) and dist/waterlevel-<version>-windows.zip, from the
# mingw-w64 builds of make test-windows.
package-windows:
	@scripts/install-deps.sh windows
	JOBS=$(JOBS) scripts/package-windows.sh $(WINDOWS_DIR) dist

# The package built anew, then lintian, appstreamcli and desktop-file-validate on it.
package-check: package
	scripts/package-check.sh

# After a change to a marked message (_("...")): po/waterlevel.pot written anew from the
# sources and merged into every po/<language>.po, whose new and fuzzy entries then want
# their translation (the test po_catalogues_complete fails until they have it).
pot: configure
	cmake --build $(BUILD_DIR) --target waterlevel-pot

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(PORTABLE_DIR) $(CROSS_DIR) build-package $(WINDOWS_DIR)

# The calculator in a web page, dist/web/: the core built to WebAssembly with Debian's
# emscripten and the page generated from the window's stored layout. Its tests drive
# the page in Debian's headless Chromium against the native waterlevel-calc.
WEB_DIR ?= build-web

.PHONY: web-deps web test-web clean-web

web-deps:
	@scripts/install-deps.sh build web

# emscripten's JavaScript tools need Debian's acorn, which a node from elsewhere
# than Debian does not look for by itself.
web: web-deps
	emcmake cmake -S web -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_DIR) -j $(JOBS)

test-web: web
	cmake --preset normal -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target waterlevel-calc
	web/tests/run.sh $(BUILD_DIR) $(WEB_DIR)

clean: clean-web
clean-web:
	rm -rf $(WEB_DIR) dist/web
