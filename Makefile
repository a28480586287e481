# deskhand: `make demo` and `make test` set up a fresh Debian 12 machine
# (as root), build and run. See README.md.

DEBIAN_PACKAGES := cmake ninja-build g++ clang libicu-dev nlohmann-json3-dev \
                   libgtest-dev libgmock-dev hyperfine python3
PROGRAMS := uitree barlister fieldwright strokecaster pagereader handwatch tapwatch

.PHONY: all deps build build-asan test test-release test-asan demo bench clean

all: build

# Installs only what is missing, so a set-up machine pays nothing.
deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; fi

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan

test-release: build
	ctest --preset release

test-asan: build-asan
	ctest --preset asan

test: test-release test-asan

demo: build
	@./demo.sh build/bin

bench: build
	@./bench/run.sh build/bin build/release/bench/baseline

clean:
	rm -rf build
