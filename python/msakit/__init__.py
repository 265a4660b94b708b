"""msakit: multiple sequence alignments and distance matrices.

    import msakit
    aln = msakit.read("globins.aln")          # a path, or the file's bytes; gzip too
    print(aln.nrows, aln.ncols, aln.names[0])
    aln[:, 10:40].write("part.fasta", "fasta")
    text = aln.to_string("clustal")

Every failure raises msakit.Error, with the library's message and its number.
"""
from ._types import Error, Segment
from ._msakit import (
    Alignment,
    DistanceMatrix,
    combine,
    input_formats,
    merge,
    output_formats,
    read,
    version,
)

__version__ = version()
__all__ = [
    "Alignment",
    "DistanceMatrix",
    "Error",
    "Segment",
    "combine",
    "input_formats",
    "merge",
    "output_formats",
    "read",
    "version",
]
