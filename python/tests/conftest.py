"""Shared fixtures of the msakit module's tests: the repository's example files, a runner of the
library's fatal functions in a child process (what msakit.Error must match), and small
alignments written on the fly."""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
TEST_DATA = ROOT / "tests" / "data"


@pytest.fixture
def examples():
    return EXAMPLES


@pytest.fixture
def test_data():
    return TEST_DATA


def library_path():
    """The libmsakit.so the module links to (the build's, next to the package's build folder)."""
    import msakit._msakit as extension

    with open("/proc/self/maps") as maps:
        for line in maps:
            if "libmsakit.so" in line:
                return line.split()[-1]
    pytest.fail(f"libmsakit.so is not loaded with {extension.__file__}")


# The fatal reader that msakit.read(path, format) stands for, by input format name.
FATAL_READERS = {
    "a2m": "reada2m",
    "clustal": "readaln",
    "phylip": "readphylip",
    "nexus": "readnex",
    "msf": "readmsf",
    "stockholm": "readstockholm",
    "nexus-distances": "readnexd",
    "phylip-distances": "readphylipd",
}

_FATAL_READ = """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.getmsa.restype = lib.MSAinit.restype = ctypes.c_void_p
if sys.argv[3] == "getmsa":
    lib.getmsa(sys.argv[2].encode())
else:
    msa = ctypes.c_void_p(lib.MSAinit())
    getattr(lib, sys.argv[3])(sys.argv[2].encode(), msa)
"""


def fatal_read(path, format=None):
    """(exit status, stdout, stderr) of the fatal function reading path, in a child process."""
    function = "getmsa" if format is None else FATAL_READERS[format]
    child = subprocess.run(
        [sys.executable, "-c", _FATAL_READ, library_path(), os.fspath(path), function],
        capture_output=True,
        text=True,
        errors="surrogateescape",
    )
    return child.returncode, child.stdout, child.stderr
