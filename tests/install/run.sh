#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a scratch prefix, then builds the outside C program in
# CONSUMER_DIR against it twice: with find_package(msakit) and with pkg-config msakit.
set -euo pipefail
build_dir=$1 consumer_dir=$2 cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libmsakit.so' | head -n 1)")

cmake -S "$consumer_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# The prefix baked in at configure time is not this scratch prefix, so point pkg-config at it.
flags=$(pkg-config --define-variable=prefix="$prefix" --cflags --libs msakit)
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror "$consumer_dir/main.c" -o "$work/pc-consumer" $flags
LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
