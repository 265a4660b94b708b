#!/usr/bin/env bash
# Configures the outer project in SUBPROJECT_DIR around the msakit sources in SOURCE_DIR with
# GTest, Google Benchmark and CLI11 made unfindable, builds its program and runs it.
set -euo pipefail
source_dir=$1 subproject_dir=$2 cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$subproject_dir" -B "$work/build" -DMSAKIT_SOURCE="$source_dir" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j4 --target outer >"$work/build.log" ||
  { tail -n 40 "$work/build.log"; exit 1; }
"$work/build/outer"
