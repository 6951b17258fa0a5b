# The user-facing commands; CMake and Vite do the building.
BUILD := build/native
SANITIZE_BUILD := build/native-asan
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test serve bench build web native native-sanitize drive-test-build setup-run setup-test lint format test-native test-web test-e2e clean

run: setup-run build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display to show the window on; try: xvfb-run -a make run"; exit 1; fi
	$(BUILD)/quillet

test: setup-test lint build drive-test-build test-native test-web test-e2e

serve: setup-run
	npm run serve

# Timings, not tests: restore of a large backup, a Notebooks folder of
# 1,000 notebooks, typing latency in Chromium and in WebKitGTK, and the
# notebook view in the app window (its own bus: one app per user).
bench: setup-test
	node scripts/bench-restore.mjs
	node scripts/bench-folder-sync.mjs
	node scripts/bench-pdf-export.mjs
	node scripts/bench-typing-latency.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/bench-typing-latency.mjs --webkit
	dbus-run-session --dbus-daemon="$$PWD/scripts/quiet-dbus-daemon.sh" -- xvfb-run -a -s "-screen 0 1920x1080x24" node scripts/bench-view.mjs

build: web native

web:
	npm run build

native:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Only the test executables, with AddressSanitizer and UndefinedBehaviorSanitizer.
native-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON >/dev/null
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

test-web:
	npx vitest run

test-e2e:
	scripts/test-e2e.sh

clean:
	rm -rf build
