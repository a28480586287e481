#!/bin/bash
# make install needs only BUILD_PACKAGES: what apt installs for them (their
# dependencies and recommendations, recursively) holds none of the packages
# only the tests need (browsers, compositors, toolkits, lintian...), and the
# tree make install configures (no tests) looks for no test fixture's
# library.
# Usage: check_build_deps.sh <source dir>. Exit 77 without apt-cache.
set -eu
SRC=$1
command -v apt-cache > /dev/null || { echo "SKIP: no apt-cache here"; exit 77; }
lists=$(make -s -C "$SRC" --no-print-directory print-packages)
build=$(echo "$lists" | sed -n 's/^build: //p')
all=$(echo "$lists" | sed -n 's/^all: //p')
status=0
problem() { echo "FAIL $*"; status=1; }

closure=$(apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
            $build 2>/dev/null | grep -v '^ ' | tr -d '<>' | sort -u)
[ -n "$closure" ] || problem "apt-cache gives no dependencies for: $build"
for p in $build; do
  echo "$closure" | grep -qx "$p" || problem "$p (BUILD_PACKAGES) is not a known package"
done
for p in $all; do
  case " $build " in *" $p "*) continue ;; esac
  if echo "$closure" | grep -qx "$p"; then problem "installing BUILD_PACKAGES would install $p"; fi
done

# What make install would run (a dry run): the build packages only, and a
# tree without the tests.
dry=$(make -n -s -C "$SRC" --no-print-directory install PREFIX=/nonexistent DESTDIR=/nonexistent 2>&1)
for p in $all; do
  case " $build " in *" $p "*) continue ;; esac
  if echo "$dry" | grep -qw -- "$p"; then problem "make install would install $p"; fi
done
echo "$dry" | grep -q -- "-DBUILD_TESTING=OFF" || problem "make install configures a tree with the tests"

# The install tree's configuration: no GTK, no GoogleTest, no fixture.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake -S "$SRC" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDESKHAND_PLATFORM=linux -DBUILD_TESTING=OFF \
  -DDESKHAND_BIN_DIR="$tree/bin" > "$tree/configure.log" 2>&1 || { problem "configure failed"; cat "$tree/configure.log"; }
looked=$(grep -E -i '^(DESKHAND_GTK3|GTest|DESKHAND_XDRIVE)[A-Za-z_]*:' "$tree/CMakeCache.txt" || true)
[ -z "$looked" ] || problem "the install tree looks for test libraries: $looked"
[ $status = 0 ] && echo "BUILD_PACKAGES ($(echo $build | wc -w)) bring $(echo "$closure" | wc -l) packages, none only the tests need"
exit $status
