#!/bin/sh
# Builds static ICU for arm64 and x86_64 and joins them into universal
# libraries, for the universal build of the macos preset (Homebrew's icu4c
# holds one architecture only):
#
#   platform/macos/universal_icu.sh <prefix>
#   cmake --preset macos -DDESKHAND_ICU_ROOT=<prefix> -DBUILD_TESTING=OFF
#
# The slice of this Mac's own architecture is built first; the other one is
# cross-built with its build tools (ICU's --with-cross-build).
set -eu
prefix=$1
# The source tarball is checked against a pinned SHA-256 before it is built;
# another version needs its own digest (ICU_VERSION and ICU_SHA256 together).
if [ -n "${ICU_VERSION:-}" ]; then
  version=$ICU_VERSION
  sha256=${ICU_SHA256:?ICU_SHA256 must give the SHA-256 of the ICU_VERSION tarball}
else
  version=73-1
  sha256=a457431de164b4aa7eca00ed134d00dfbf88a77c6986a10ae7774fc076bb8c45
fi
work=${TMPDIR:-/tmp}/deskhand-icu
here=$(uname -m)
case $here in
  arm64) other=x86_64 ;;
  x86_64) other=arm64 ;;
  *) echo "unknown architecture $here" >&2; exit 1 ;;
esac
triple() { [ "$1" = arm64 ] && echo aarch64-apple-darwin || echo x86_64-apple-darwin; }

mkdir -p "$work" "$prefix"
cd "$work"
tarball=icu4c-$(echo "$version" | tr - _)-src.tgz
[ -f "$tarball" ] || curl -fsSLO "https://github.com/unicode-org/icu/releases/download/release-$version/$tarball"
if [ "$(shasum -a 256 "$tarball" | cut -d' ' -f1)" != "$sha256" ]; then
  echo "$tarball: SHA-256 differs from $sha256; not building it" >&2
  rm -f "$tarball"; exit 1
fi
rm -rf icu && tar xzf "$tarball"

build() {  # build <arch> [configure options...]
  arch=$1; shift
  rm -rf "build-$arch" && mkdir "build-$arch"
  (cd "build-$arch" &&
   CC=clang CXX=clang++ CFLAGS="-arch $arch -mmacosx-version-min=11.0 -O2" \
   CXXFLAGS="-arch $arch -mmacosx-version-min=11.0 -O2" LDFLAGS="-arch $arch" \
   ../icu/source/configure --prefix="$work/install-$arch" --enable-static --disable-shared \
     --disable-samples --disable-tests --disable-extras --with-data-packaging=static "$@" &&
   make -j"$(sysctl -n hw.ncpu)" && make install)
}
build "$here"
build "$other" --host="$(triple "$other")" --with-cross-build="$work/build-$here"

mkdir -p "$prefix/lib"
rm -rf "$prefix/include" && cp -R "$work/install-$here/include" "$prefix/include"
# The build repacks ICU's data with icupkg and genccode (cmake/icu_data.cmake):
# this Mac's own slice of them runs here.
rm -rf "$prefix/sbin" && cp -R "$work/install-$here/sbin" "$prefix/sbin"
for lib in libicui18n.a libicuuc.a libicudata.a; do
  lipo -create "$work/install-$here/lib/$lib" "$work/install-$other/lib/$lib" -output "$prefix/lib/$lib"
  lipo -info "$prefix/lib/$lib"
done
