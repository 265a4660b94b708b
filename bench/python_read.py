"""Reading a large alignment into Python: msakit.read against Bio.AlignIO.read on the same file.

Generates an alignment of about --megabytes MB (rows of --columns residues and gaps, written by
msakit in --format), reads it with both, and prints the times and their ratios: msakit.read
alone (the rows stay in the library's record until asked for), and msakit.read with every row
and name built as a Python str, so that both sides end with the same data in Python objects.
The ratio depends on the shape: Biopython's cost is mostly per record, msakit's per byte, so
many short rows (--columns 300) favour msakit more than few long ones. Run from the top of the
tree after building:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_read.py [--megabytes 100]
"""
import argparse
import os
import random
import sys
import tempfile
import time

import msakit

# msakit's output format name and Biopython's name for the same format.
FORMATS = {"fasta": "fasta", "clustal": "clustal", "stockholm": "stockholm",
           "phylip": "phylip-relaxed"}


def generate(path, megabytes, columns, format, seed):
    generator = random.Random(seed)
    rows = max(2, megabytes * 1_000_000 // (columns + 12))
    residues = bytes(b"ACGT-"[i % 5] for i in range(256))
    names = [f"seq{n:07d}" for n in range(rows)]
    text = [generator.randbytes(columns).translate(residues) for _ in range(rows)]
    msakit.Alignment(names, text).write(path, format)
    return rows


def best_time(function, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--columns", type=int, default=5000)
    parser.add_argument("--format", choices=sorted(FORMATS), default="fasta")
    parser.add_argument("--repeats", type=int, default=3, help="msakit reads (best is kept)")
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    try:
        from Bio import AlignIO
    except ImportError:
        sys.exit("the comparison needs Biopython (Debian: python3-biopython)")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "large." + options.format)
        rows = generate(path, options.megabytes, options.columns, options.format, options.seed)
        size = os.path.getsize(path) / 1e6
        print(f"{options.format}: {rows} rows x {options.columns} columns, {size:.1f} MB "
              f"(seed {options.seed})")

        def read_only():
            assert msakit.read(path).nrows == rows

        def with_msakit():
            alignment = msakit.read(path)
            assert len(alignment.rows) == rows and len(alignment.names) == rows

        def with_biopython():
            alignment = AlignIO.read(path, FORMATS[options.format])
            assert len(alignment) == rows

        alone = best_time(read_only, options.repeats)
        print(f"msakit.read:                  {alone:.3f} s")
        ours = best_time(with_msakit, options.repeats)
        print(f"msakit.read + rows and names: {ours:.3f} s")
        theirs = best_time(with_biopython, 1)
        print(f"Bio.AlignIO.read:             {theirs:.3f} s")
        print(f"ratio: {theirs / alone:.1f} times faster (read alone), "
              f"{theirs / ours:.1f} times faster (with every str built)")


if __name__ == "__main__":
    main()
