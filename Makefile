# The few commands a person types; CMake presets do the work.
.PHONY: all build run test dist clean bootstrap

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

run: build
	scripts/run-demo

test: build
	ctest --preset native

# The release zip, from the executables that make test ran: nothing is rebuilt, and a build that
# is missing or older than the sources stops it.
dist: bootstrap
	@for build in build/mingw32 build/mingw64; do \
	  ninja -C $$build -n 2>/dev/null | grep -q '^ninja: no work to do' || \
	    { echo "make dist: $$build is missing or out of date; run make test first" >&2; exit 1; }; \
	done
	scripts/make-dist

clean:
	rm -rf build
