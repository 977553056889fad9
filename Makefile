# The few commands a person types; CMake presets do the work.
.PHONY: all build run test clean bootstrap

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

clean:
	rm -rf build
