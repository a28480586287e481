#!/bin/sh
# Runs every program's benchmark that exists: bench/<program>.sh <bin> <baseline>.
set -eu
BIN=${1:-build/bin}
BASE=${2:-build/release/bench/baseline}
cd "$(dirname "$0")/.."
for prog in uitree barlister fieldwright strokecaster pagereader handwatch tapwatch; do
  if [ -x "$BIN/$prog" ] && [ -f "bench/$prog.sh" ]; then
    echo "== $prog"
    sh "bench/$prog.sh" "$BIN" "$BASE"
  fi
done
