# deskhand: `make demo` and `make test` set up a fresh Debian 12 machine
# (as root), build and run. See README.md.

DEBIAN_PACKAGES := cmake ninja-build g++ clang libicu-dev nlohmann-json3-dev \
                   libgtest-dev libgmock-dev hyperfine python3 \
                   libfuzzer-14-dev libclang-rt-14-dev \
                   icu-devtools mandoc man-db
# bench/memory.sh reads peaks from /usr/bin/time -v.
DEBIAN_PACKAGES += time
# The linux backend and its headless desktop (tests/desktop, bench/linux.sh).
DEBIAN_PACKAGES += pkg-config libdbus-1-dev libx11-dev libxrandr-dev libgtk-3-dev \
                   xvfb x11-utils dbus-x11 at-spi2-core openbox gtk-3-examples firefox-esr \
                   python3-pyatspi python3-gi xdotool strace
# The other toolkits' desktop fixtures: GTK 4 (PyGObject), Qt 5 and Qt 6 (PyQt5,
# PyQt6), Chromium.
DEBIAN_PACKAGES += gir1.2-gtk-4.0 python3-pyqt5 python3-pyqt6 chromium
# A WebKitGTK window of the desktop cases (toolkits/webkit_fixture.py).
DEBIAN_PACKAGES += gir1.2-webkit2-4.1
# A VTE terminal of the desktop cases (toolkits/gtk3_edges_fixture.py).
DEBIAN_PACKAGES += gir1.2-vte-2.91
# Wayland sessions: the client library and protocol files the backend builds
# on, and the headless compositors (sway, Mutter), XWayland and Qt's Wayland
# plug-in of the Wayland desktop cases.
DEBIAN_PACKAGES += libwayland-dev wayland-protocols sway mutter xwayland qtwayland5
# GNOME Shell itself (headless, with the project's extension) and KDE's KWin;
# KWin's fake-input protocol (posting under KWin) and kbuildsycoca5 (the
# KWin sessions grant it by a desktop file).
DEBIAN_PACKAGES += gnome-shell kwin-wayland plasma-wayland-protocols libkf5service-bin
# The unit test of the virtual keyboard's keymap compiles it with libxkbcommon,
# as a compositor does (tests/unit/linux_evdev_test.cpp; skipped without it).
DEBIAN_PACKAGES += libxkbcommon-dev
# Its input side on X11: posting, idle times and watching.
DEBIAN_PACKAGES += libxtst-dev libxi-dev libxss-dev libxres-dev libxext-dev
# The Apple availability check (tests/apple): clang 16 and libc++ 16's headers;
# the ICU data check for Apple builds (icu_data_darwin): llvm's nm, objcopy,
# ar and lipo.
DEBIAN_PACKAGES += clang-16 libc++-16-dev llvm
# The Debian package (make package, test-package): dpkg-shlibdeps, lintian;
# the Homebrew formula's check: ruby. ccache: the presets share many objects.
DEBIAN_PACKAGES += dpkg-dev lintian ruby ccache
# make demo installs only what building the programs and showing them on the
# sample desktop needs; every other target installs the whole list above.
DEMO_PACKAGES := cmake ninja-build g++ libicu-dev icu-devtools nlohmann-json3-dev \
                 libgtest-dev libgmock-dev python3
demo: DEBIAN_PACKAGES := $(DEMO_PACKAGES)
# make install takes only what compiles and links the linux build's programs
# and capture (no test, fixture, browser or compositor): a C++ compiler,
# CMake and Ninja, ICU and its tools, nlohmann/json, and the client libraries
# of D-Bus, X11 and Wayland.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libicu-dev icu-devtools nlohmann-json3-dev \
                  libdbus-1-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libxss-dev libxres-dev \
                  libxext-dev libwayland-dev wayland-protocols
install: DEBIAN_PACKAGES := $(BUILD_PACKAGES)
PROGRAMS := uitree barlister fieldwright strokecaster pagereader handwatch tapwatch
TOOLS := capture
# GNOME Shell's extension of the linux backend (platform/linux/gnome-shell-extension).
GNOME_EXTENSION := windows@deskhand.github.io

.PHONY: all deps build build-asan build-linux test test-release test-asan test-linux test-package demo bench fuzz \
        fuzz-nightly clean install uninstall package

# $(call timed,<stage>,<command>): runs the command, then prints how long
# the stage took (make test's time is the sum of these).
timed = s=$$(date +%s); $(2); rc=$$?; echo "== $(1): $$(( $$(date +%s) - s )) s"; exit $$rc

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
	@$(call timed,build release,cmake --build --preset release)

build-asan: deps
	cmake --preset asan >/dev/null
	@$(call timed,build asan,cmake --build --preset asan)

# The linux backend, and its cases on a headless desktop (tests/desktop).
build-linux: deps
	cmake --preset linux >/dev/null
	@$(call timed,build linux,cmake --build --preset linux)

test-linux: build-linux
	@$(call timed,test linux,ctest --preset linux)

test-release: build
	@$(call timed,test release,ctest --preset release)

test-asan: build-asan
	@$(call timed,test asan,ctest --preset asan)

# The Debian package of the linux build (CPack; packaging/debian): installed
# with dpkg, its programs and man pages run, lintian, removed again.
package: build-linux
	@rm -f build/package/deskhand_*.deb
	@$(call timed,package,cpack --config build/linux/CPackConfig.cmake -B build/package)

test-package: package
	@$(call timed,test package,tests/install/check_deb.sh build/package)

# The macos backend over the double of Apple's interfaces: the unit and
# scenario tables and the double's own (docs/macos.md).
.PHONY: test-macos-double
test-macos-double: deps
	cmake --preset macos-double >/dev/null
	@$(call timed,build macos-double,cmake --build --preset macos-double)
	@$(call timed,test macos-double,ctest --preset macos-double)

test: test-release test-asan test-linux test-macos-double test-package

demo: build
	@./demo.sh build/bin

bench: build
	@./bench/run.sh build/bin build/release/bench/baseline

# libFuzzer on every target of tests/fuzz for FUZZ_SECONDS each (clang, its
# own build dir), or until FUZZ_RUNS inputs when that comes first (-1: no
# count). New inputs go to build/fuzz/corpus/<name> and stay there for the
# next run, crashes to build/fuzz/artifacts; the committed seeds in
# tests/fuzz/corpus are only read. Each target's line gives its inputs, their
# rate and the time 10^7 inputs take at that rate.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= -1
FUZZ_DIR ?= build/fuzz
FUZZ_CMAKE_ARGS ?=
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DDESKHAND_FUZZ=ON $(FUZZ_CMAKE_ARGS) \
	  -DDESKHAND_BIN_DIR=$(abspath $(FUZZ_DIR))/bin >/dev/null
	cmake --build $(FUZZ_DIR) --target fuzz_targets
	@mkdir -p $(FUZZ_DIR)/artifacts; status=0; \
	for t in $$(cat $(FUZZ_DIR)/fuzz_targets.txt); do n=$${t%_fuzz}; \
	  mkdir -p $(FUZZ_DIR)/corpus/$$n; echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_DIR)/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -runs=$(FUZZ_RUNS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$n- \
	    $(FUZZ_DIR)/corpus/$$n tests/fuzz/corpus/$$n 2>$(FUZZ_DIR)/$$n.log \
	    || { status=1; tail -40 $(FUZZ_DIR)/$$n.log; }; \
	  awk -v n=$$n '/^stat::number_of_executed_units/ { runs = $$2 } \
	    /^stat::average_exec_per_sec/ { rate = $$2 } \
	    END { if (rate > 0) printf "%s: %d inputs, %d/s, 10^7 in %.1f h, corpus %s\n", n, runs, rate, 1e7 / rate / 3600, \
	      "'"$$(ls $(FUZZ_DIR)/corpus/$$n | wc -l)"'"; \
	      else print n ": no statistics (see the log)" }' $(FUZZ_DIR)/$$n.log; \
	done; exit $$status

# The nightly size: up to 10^7 inputs per target, at most
# FUZZ_NIGHTLY_SECONDS (default 4 h) each, on the corpus the last run left.
FUZZ_NIGHTLY_SECONDS ?= 14400
fuzz-nightly:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_NIGHTLY_SECONDS) FUZZ_RUNS=10000000

# The linux build's programs and capture (stripped), which operate the
# user's own desktop, into $(PREFIX)/bin, their man pages into
# $(PREFIX)/share/man/man1, docs/host.md into $(PREFIX)/share/doc/deskhand.
# Built in a tree of its own without the tests (build/install), so nothing
# but BUILD_PACKAGES is needed. The simulated desktop's programs (make demo,
# the tests) are never installed. DESTDIR is honoured by both.
PREFIX ?= /usr/local
INSTALL_BUILD := build/install
install: deps
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDESKHAND_PLATFORM=linux \
	  -DBUILD_TESTING=OFF -DDESKHAND_BIN_DIR="$(abspath $(INSTALL_BUILD))/bin" >/dev/null
	@$(call timed,build install,cmake --build $(INSTALL_BUILD) --target $(PROGRAMS) $(TOOLS))
	cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	@for p in $(PROGRAMS) $(TOOLS); do \
	  rm -f "$(DESTDIR)$(PREFIX)/bin/$$p" "$(DESTDIR)$(PREFIX)/share/man/man1/$$p.1"; done
	@rm -f "$(DESTDIR)$(PREFIX)/share/doc/deskhand/host.md"
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/deskhand" 2>/dev/null || true
	@rm -f $(addprefix "$(DESTDIR)$(PREFIX)/share/gnome-shell/extensions/$(GNOME_EXTENSION)/",metadata.json extension.js)
	@rmdir "$(DESTDIR)$(PREFIX)/share/gnome-shell/extensions/$(GNOME_EXTENSION)" 2>/dev/null || true
	@rm -f "$(DESTDIR)$(PREFIX)/share/applications/deskhand-strokecaster.desktop"

clean:
	rm -rf build

# The package lists, for tests/install/check_build_deps.sh.
.PHONY: print-packages
print-packages:
	@echo "build: $(BUILD_PACKAGES)"
	@echo "all: $(DEBIAN_PACKAGES)"
