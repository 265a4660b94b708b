#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a scratch prefix and checks the installed copy from
# outside: the outside C program in CONSUMER_DIR built with find_package(msakit) and with
# pkg-config msakit, the header compiled as C++, libmsakit.so loaded alone by dlopen and by
# Python's ctypes, the installed tool, and the Python module when PYTHON_MODULE is 1; then the
# prefix is moved and everything but the CMake build is checked again (msakit.pc and the
# RUNPATHs are relative to where they stand).
set -euo pipefail
build_dir=$1 consumer_dir=$2 cc=$3 cxx=$4 version=$5 python_module=${6:-0}
host_tests=$(cd "$(dirname "$0")/../host" && pwd)
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null

cmake -S "$consumer_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

check_prefix() {
  local prefix=$1
  local libdir
  libdir=$(dirname "$(find "$prefix" -name 'libmsakit.so' | head -n 1)")
  # No --define-variable: msakit.pc must find the prefix from where it stands.
  local cflags libs
  cflags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags msakit)
  libs=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --libs msakit)
  case "$cflags $libs" in
    *"$prefix"/*) ;;
    *) echo "pkg-config points outside $prefix: $cflags $libs"; exit 1 ;;
  esac
  # shellcheck disable=SC2086
  "$cc" -std=c11 -Wall -Wextra -Werror $cflags "$consumer_dir/main.c" -o "$work/pc-consumer" $libs
  LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
  # shellcheck disable=SC2086
  echo '#include <msakit.h>' | "$cxx" -std=c++20 -Wall -Wextra -Werror $cflags -x c++ \
      -fsyntax-only -
  # libmsakit.so alone: its own dependency brings libmsakit_host.so.
  # shellcheck disable=SC2086
  "$cc" -std=c11 -Wall -Wextra -Werror $cflags "$host_tests/dlopen_alone.c" \
        -o "$work/dlopen-alone" -ldl
  env -u LD_LIBRARY_PATH "$work/dlopen-alone" "$libdir/libmsakit.so"
  env -u LD_LIBRARY_PATH /usr/bin/python3 "$host_tests/ctypes_alone.py" "$libdir/libmsakit.so" \
      "$version"
  # The installed tool finds its libraries through its RUNPATH.
  local shown
  shown=$(env -u LD_LIBRARY_PATH "$prefix/bin/msakit" --version)
  [ "$shown" = "msakit $version" ] || { echo "installed tool says: $shown"; exit 1; }
  shown=$(env -u LD_LIBRARY_PATH "$prefix/bin/msakit" convert "$examples/globins.aln" --to fasta \
           -o -)
  [ "${shown:0:1}" = ">" ] || { echo "installed tool wrote no FASTA: $shown"; exit 1; }
  # The installed Python package imports from the prefix and finds libmsakit.so there.
  if [ "$python_module" = 1 ]; then
    local module
    module=$(find "$prefix" -name '_msakit*.so' | head -n 1)
    [ -n "$module" ] || { echo "the Python module is not installed under $prefix"; exit 1; }
    shown=$(env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$(dirname "$module")")" \
            /usr/bin/python3 -c 'import sys, msakit
aln = msakit.read(sys.argv[2])
assert msakit.__file__.startswith(sys.argv[1] + "/"), msakit.__file__
print(msakit.version(), aln.nrows)' "$prefix" "$examples/globins.aln")
    [ "$shown" = "$version 6" ] || { echo "installed Python module says: $shown"; exit 1; }
  fi
}

check_prefix "$work/prefix"
mv "$work/prefix" "$work/moved"
check_prefix "$work/moved"
echo "installed copy ok"
