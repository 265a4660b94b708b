"""Writing from Python: write(path) and to_bytes/to_string give exactly the bytes of the
library's writer, with its window and row options; what is written reads back to the same
alignment; a refused write raises msakit.Error and leaves no file."""
import os
import subprocess
import sys

import pytest

import msakit
from conftest import library_path

# Writer function and extension of each output format, for the fatal writer in a child.
WRITERS = {
    "fasta": ("writefasta", ".fasta"),
    "a2m": ("writea2m", ".a2m"),
    "clustal": ("writealn", ".aln"),
    "phylip": ("writephylip", ".phy"),
    "phylip-strict": ("writephylip_strict", ".phy"),
    "psib": ("writepsib", ".psib"),
    "nexus": ("writenex", ".nex"),
    "msf": ("writemsf", ".msf"),
    "stockholm": ("writestockholm", ".sto"),
}

_FATAL_WRITE = """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.getmsa.restype = ctypes.c_void_p
msa = ctypes.c_void_p(lib.getmsa(sys.argv[2].encode()))
function, start, length = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
if function == "writefasta":
    lib.writefasta(msa, start, length, 60, b"out")
else:
    getattr(lib, function)(msa, start, length, b"out")
"""


def fatal_write(source, format, start, length, folder):
    function, extension = WRITERS[format]
    folder.mkdir()
    child = subprocess.run(
        [sys.executable, "-c", _FATAL_WRITE, library_path(), str(source), function, str(start),
         str(length)],
        capture_output=True, cwd=folder)
    assert child.returncode == 0, child.stderr
    return (folder / ("out" + extension)).read_bytes()


@pytest.mark.parametrize("format", sorted(WRITERS))
@pytest.mark.parametrize("start, length", [(0, 142), (10, 75)])
def test_the_bytes_are_the_fatal_writer_s(examples, tmp_path, monkeypatch, format, start, length):
    source = examples / "globins.aln"
    expected = fatal_write(source, format, start, length, tmp_path / "fatal")
    (tmp_path / "module").mkdir()
    monkeypatch.chdir(tmp_path / "module")
    alignment = msakit.read(source)
    name = "out" + WRITERS[format][1]
    alignment.write(name, format, start=start, length=length)
    assert (tmp_path / "module" / name).read_bytes() == expected
    assert os.listdir(".") == [name]  # no temporary file left behind
    if format != "msf":  # MSF names its file in its header
        assert alignment.to_bytes(format, start=start, length=length) == expected


# Formats a reader reads back, and what it makes of the globins' names and residues.
ROUND_TRIPS = [
    ("fasta", lambda text: text),
    ("a2m", lambda text: text),
    ("clustal", lambda text: text),
    ("phylip", lambda text: text),
    ("phylip-strict", lambda text: text),
    ("nexus", str.lower),
    ("msf", lambda text: text),
    ("stockholm", lambda text: text),
]


@pytest.mark.parametrize("format, reading", ROUND_TRIPS)
def test_what_is_written_reads_back(examples, format, reading):
    alignment = msakit.read(examples / "globins.fasta")
    for part in (alignment, alignment[1:5, 20:90]):
        back = msakit.read(part.to_string(format).encode())
        assert back.names == [reading(name) for name in part.names]
        assert back.rows == [reading(row) for row in part.rows]


def test_to_string_is_to_bytes_decoded(examples):
    alignment = msakit.read(examples / "globins.aln")
    assert alignment.to_string("clustal") == alignment.to_bytes("clustal").decode()
    named = msakit.Alignment(["caf\u00e9", "na\udcffive"], ["AC", "AG"])
    text = named.to_string("fasta")
    assert text.startswith(">caf\u00e9\nAC\n>na\udcffive\nAG\n")
    assert msakit.read(text.encode("utf-8", "surrogateescape")).names == named.names


def test_the_window_the_row_and_the_width(examples):
    alignment = msakit.read(examples / "globins.fasta")
    window = msakit.read(alignment.to_bytes("fasta", start=10, length=20))
    assert window.rows == [row[10:30] for row in alignment.rows]
    single = msakit.read(alignment.to_bytes("a2m", row=2))
    assert single.names == [alignment.names[2]] and single.rows == [alignment.rows[2]]
    one_line = alignment.to_string("fasta", width=0).splitlines()
    assert one_line[1] == alignment.rows[0]
    narrow = alignment.to_string("fasta", width=50).splitlines()
    assert narrow[1] == alignment.rows[0][:50] and narrow[2] == alignment.rows[0][50:100]


def test_all_gap_rows_of_the_window_are_marked(examples):
    alignment = msakit.Alignment(["a", "b"], ["ACG-GT", "AC---T"])
    text = alignment.to_string("fasta", start=2, length=2)
    assert ">b" not in text
    assert alignment.allgap == [False, True]


@pytest.mark.parametrize(
    "arguments, number",
    [
        (dict(format="genbank"), 131),
        (dict(format="fasta", start=500), 102),
        (dict(format="fasta", width=-1), 180),
    ],
)
def test_a_refused_write_raises_and_writes_nothing(examples, tmp_path, arguments, number):
    alignment = msakit.read(examples / "globins.aln")
    path = tmp_path / "out.txt"
    with pytest.raises(msakit.Error) as raised:
        alignment.write(path, **arguments)
    assert raised.value.number == number
    assert os.listdir(tmp_path) == []
    with pytest.raises(msakit.Error) as in_memory:
        alignment.to_bytes(**arguments)
    assert in_memory.value.number == number


def test_a_folder_that_is_not_there_is_an_input_output_error(examples, tmp_path):
    alignment = msakit.read(examples / "globins.aln")
    path = tmp_path / "missing" / "out.aln"
    with pytest.raises(msakit.Error) as raised:
        alignment.write(path, "clustal")
    assert raised.value.status == 1
    assert raised.value.file == str(path)


def test_a_negative_row_is_a_value_error(examples):
    with pytest.raises(ValueError):
        msakit.read(examples / "globins.aln").to_bytes("a2m", row=-1)


def test_writing_prints_nothing(capfd, examples, tmp_path):
    alignment = msakit.read(examples / "globins.aln")
    for format in WRITERS:
        alignment.write(tmp_path / ("out." + format), format)
        alignment.to_bytes(format)
    assert capfd.readouterr() == ("", "")
