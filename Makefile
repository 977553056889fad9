# The few commands a person types; CMake presets do the work.
.PHONY: all build run run-wine test sanitizers fuzz dist clean bootstrap bench

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake --preset native >/dev/null
	cmake --build --preset native
	cmake --preset mingw32 >/dev/null
	cmake --build --preset mingw32
	cmake --preset mingw64 >/dev/null
	cmake --build --preset mingw64
	cmake --preset e2e32 >/dev/null
	cmake --build --preset e2e32
	cmake --preset linux >/dev/null
	cmake --build --preset linux

# The demo: on Linux the native program on a private display; run-wine shows the Windows program
# under Wine. On Windows (no uname) make run is the Windows demo.
ifeq ($(shell uname -s 2>/dev/null),Linux)
run: build
	scripts/run-demo-linux
else
run: build
	scripts/run-demo
endif

run-wine: build
	scripts/run-demo

# The sanitizer build (unit tests and fuzz targets, by clang) is made before the tests run;
# configuring the native build again registers its tests there, so that one ctest run ends the output.
test: build sanitizers
	cmake --preset native >/dev/null
	ctest --preset native

sanitizers: bootstrap
	cmake --preset native-asan >/dev/null
	cmake --build --preset native-asan

# Each fuzz target for FUZZ_SECONDS, from its seeds in tests/fuzz/corpus and what earlier runs
# kept in build/fuzz; an input that breaks a target is saved in build/fuzz/NAME/crashes.
FUZZ_SECONDS ?= 60
fuzz: sanitizers
	@failed=0; for source in tests/fuzz/fuzz_*.cpp; do \
	  name=$$(basename $$source .cpp); name=$${name#fuzz_}; \
	  tests/fuzz/run build/native-asan/fuzz_$$name $$name $(FUZZ_SECONDS) build/fuzz || failed=1; \
	done; exit $$failed

# The release zip, the Debian package and the portable Linux archive, from the executables that
# make test ran: nothing is rebuilt, and a build that is missing or older than the sources stops it.
dist: bootstrap
	@for build in build/mingw32 build/mingw64 build/linux; do \
	  ninja -C $$build -n 2>/dev/null | grep -q '^ninja: no work to do' || \
	    { echo "make dist: $$build is missing or out of date; run make test first" >&2; exit 1; }; \
	done
	scripts/make-dist

# The benchmark: Lunoxa.exe against baselines built here, under Wine on a private display; it
# prints a table and writes build/bench/bench.json, and fails only when it cannot measure. Then
# the Linux program's rows, on private displays without and with a compositing manager, into
# build/bench/bench-linux.json.
bench: build
	scripts/bench
	scripts/bench-linux

clean:
	rm -rf build
