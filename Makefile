# The user-facing commands; CMake and Vite do the building.
BUILD := build/native
# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer holds
# both the sanitized test executables and the libFuzzer targets, so the core
# library is compiled once for the two.
SANITIZE_BUILD := build/fuzz
FUZZ_BUILD := $(SANITIZE_BUILD)
FUZZ_SECONDS ?= 600
PREFIX ?= $(HOME)/.local
DESTDIR ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test serve bench build web native native-sanitize drive-test-build setup-run setup-test lint format test-native test-web test-e2e clean fuzz fuzz-build test-fuzz install install-files uninstall icons

run: setup-run build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display to show the window on; try: xvfb-run -a make run"; exit 1; fi
	$(BUILD)/quillet

test: setup-test lint build drive-test-build test-native test-fuzz test-web test-e2e

serve: setup-run
	npm run serve

# Timings, not tests: one table of every figure against its goal and an
# engine floor measured in the same run (scripts/bench.mjs).
bench: setup-test build
	node scripts/bench.mjs

build: web native icons

# The app icon's PNG sizes, rendered from its SVG.
ICON_SIZES := 16 24 32 48 64 128 256 512
ICON_SVG := config/icons/com.quillet.app.svg
ICON_PNGS := $(foreach s,$(ICON_SIZES),build/icons/$(s)x$(s)/com.quillet.app.png)
icons: $(ICON_PNGS)
build/icons/%/com.quillet.app.png: $(ICON_SVG)
	@mkdir -p $(dir $@)
	rsvg-convert -w $(firstword $(subst x, ,$*)) -h $(firstword $(subst x, ,$*)) $< -o $@

# The app as a desktop program under PREFIX (default ~/.local); DESTDIR is
# put before every path. uninstall removes what install listed.
install: setup-run build install-files

# The install step alone, for an app already built.
install-files: icons
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" BUILD="$(BUILD)" scripts/install.sh install

uninstall:
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/install.sh uninstall

web:
	npm run build

native:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# The sanitizer build's configuration (clang; the fuzz targets' coverage
# hooks are inert outside libFuzzer).
SANITIZE_CONFIGURE := cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

# Only the test executables, with AddressSanitizer and UndefinedBehaviorSanitizer.
native-sanitize:
	$(SANITIZE_CONFIGURE)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS) --target quillet_tests $(if $(wildcard tests/native/gtk/*.test.cpp),quillet_shell_tests)

# The app on the Drive test web build, for the desktop Drive tests.
drive-test-build: native
	npm run build:drive-test
	cmake --build $(BUILD) -j$(JOBS) --target quillet-drive-test

setup-run:
	@scripts/setup.sh run

setup-test:
	@scripts/setup.sh test

# Formatting and linters: Prettier, ESLint, clang-format, clang-tidy.
lint: setup-test
	scripts/lint.sh

# Applies the formatters to the whole tree.
format: setup-test
	npx prettier --write --log-level warn .
	git ls-files -- 'src/*.cpp' 'src/*.h' 'config/*.cpp' 'config/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' | xargs clang-format -i

test-native: native-sanitize
	scripts/test-native.sh
	scripts/test-native.sh $(SANITIZE_BUILD)

# The libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer), beside the sanitized test executables.
fuzz-build:
	$(SANITIZE_CONFIGURE)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets

# A few seconds per target; the property fuzzers' short runs are in test-web.
test-fuzz: fuzz-build
	scripts/fuzz.sh 3 --native-only

# Every fuzzer for FUZZ_SECONDS (default 600), the targets side by side.
fuzz: setup-test fuzz-build
	scripts/fuzz.sh $(FUZZ_SECONDS)

test-web:
	npx vitest run

test-e2e:
	scripts/test-e2e.sh

clean:
	rm -rf build
