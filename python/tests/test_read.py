"""msakit.read: paths, bytes and gzip in, one Alignment or DistanceMatrix out; bad input raises
msakit.Error with the fatal function's exact report, prints nothing, and the interpreter reads
the next file as if nothing had happened."""
import gzip
import io
import pickle
import subprocess
import sys

import pytest

import msakit
from conftest import fatal_read

GLOBINS_NAMES = ["Aquila_g1", "Bufo_glb", "Cervus_g2", "Danio_gb3", "Equus_glb", "Felis_g1b"]


@pytest.mark.parametrize(
    "name, format",
    [
        ("globins.aln", "clustal"),
        ("globins.fasta", "a2m"),
        ("globins.msf", "msf"),
        ("globins.nex", "nexus"),
        ("globins.phy", "phylip"),
    ],
)
def test_each_example_format_reads_to_the_same_rows(examples, name, format):
    alignment = msakit.read(examples / name)
    assert alignment.format == format
    assert [n.lower() for n in alignment.names][:2] == [n.lower() for n in GLOBINS_NAMES[:2]]
    assert alignment.nrows == len(alignment) == len(alignment.rows)
    assert alignment.ncols == len(alignment.rows[0]) == 142
    reference = msakit.read(examples / "globins.fasta")
    assert [row.upper() for row in alignment.rows] == [row.upper() for row in reference.rows]


def test_path_str_pathlike_bytes_bytearray_and_memoryview_read_alike(examples):
    path = examples / "globins.aln"
    contents = path.read_bytes()
    readings = [
        msakit.read(path),
        msakit.read(str(path)),
        msakit.read(contents),
        msakit.read(bytearray(contents)),
        msakit.read(memoryview(contents)),
        msakit.read(memoryview(contents + contents)[: len(contents)]),
    ]
    for alignment in readings:
        assert alignment.names == readings[0].names
        assert alignment.rows == readings[0].rows
        assert alignment.format == "clustal"
    assert readings[0].filename == str(path)


def test_a_non_contiguous_view_is_read_from_a_copy():
    contents = b">a\nACGT\n>b\nAC-T\n"
    doubled = bytes(byte for byte in contents for _ in range(2))
    view = memoryview(doubled)[::2]
    assert msakit.read(view).rows == ["ACGT", "AC-T"]


def test_gzip_is_unpacked_from_a_file_and_from_bytes(examples, tmp_path):
    plain = (examples / "globins.fasta").read_bytes()
    packed = tmp_path / "globins.fasta.gz"
    packed.write_bytes(gzip.compress(plain))
    assert msakit.read(packed).rows == msakit.read(plain).rows
    assert msakit.read(gzip.compress(plain)).rows == msakit.read(plain).rows


def test_a_named_format_uses_that_reader_in_any_case(examples):
    text = (examples / "globins.fasta").read_bytes()
    assert msakit.read(text, format="FASTA").format == "a2m"
    with pytest.raises(msakit.Error) as raised:
        msakit.read(text, format="Stockholm")
    assert raised.value.number == 123


def test_an_unknown_format_name_is_an_argument_error(examples):
    with pytest.raises(msakit.Error) as raised:
        msakit.read(examples / "globins.aln", format="genbank")
    assert raised.value.number == 130
    assert raised.value.status == 4
    assert "genbank" in str(raised.value)


def test_a_source_that_is_neither_a_path_nor_bytes_is_a_type_error():
    with pytest.raises(TypeError, match="path .*, the file's bytes or a binary file object"):
        msakit.read(42)


def test_a_binary_file_object_is_read_from_where_it_stands(examples, tmp_path):
    path = examples / "dna_taxa.phy"
    with open(path, "rb") as stream:
        assert msakit.read(stream).rows == msakit.read(path).rows
    broken = tmp_path / "broken.fa"
    broken.write_bytes(b"junk\n>a\nACGT\n>b\nAC\n")
    with open(broken, "rb") as stream:
        stream.readline()  # what the object's buffer already holds is read too
        with pytest.raises(msakit.Error) as raised:
            msakit.read(stream)
    assert raised.value.file == str(broken)
    assert raised.value.number == 80
    with pytest.raises(TypeError):
        msakit.read(io.StringIO(">a\nAC\n"))


def test_an_error_survives_pickling():
    with pytest.raises(msakit.Error) as raised:
        msakit.read(b"")
    copy = pickle.loads(pickle.dumps(raised.value))
    assert (copy.number, copy.file, copy.line, copy.status, copy.text, str(copy)) == (
        raised.value.number, raised.value.file, raised.value.line, raised.value.status,
        raised.value.text, str(raised.value))


def test_bytes_name_their_source_in_messages():
    with pytest.raises(msakit.Error) as raised:
        msakit.read(b">a\nACGT\n>b\nAC\n", name="upload.fa")
    assert raised.value.file == "upload.fa"
    assert "upload.fa" in str(raised.value)
    with pytest.raises(msakit.Error) as raised:
        msakit.read(b">a\nACGT\n>b\nAC\n")
    assert "<memory>" in str(raised.value)


GZIPPED = gzip.compress(b">a\nACGT\n>b\nACGT\n" * 50)

# Broken files: the report number, the status, and a piece of the text. The whole text is
# checked against what the fatal function prints before it ends its process.
BROKEN = [
    ("empty.txt", b"", None, 6, 2),
    ("unknown.txt", b"foo bar\n", None, 6, 2),
    ("ragged.fa", b">a\nACGT\n>b\nAC\n", None, 80, 2),
    ("nodata.aln", b"CLUSTAL W\n\n", None, 11, 2),
    ("short.phy", b"2 5\na ACGTA\n", None, 84, 2),
    ("nozero.nex", b"#NEXUS\nbegin data; dimensions ntax=0 nchar=1; matrix ; end;\n", None, 334, 2),
    ("open.sto", b"# STOCKHOLM 1.0\na AC\n", None, 124, 2),
    ("cut.fa.gz", GZIPPED[: len(GZIPPED) // 2], None, 121, 1),
    ("ragged.txt", b">a\nACGT\n>b\nAC\n", "a2m", 80, 2),
    ("notstockholm.txt", b">a\nACGT\n", "stockholm", 123, 2),
]


@pytest.mark.parametrize("name, contents, format, number, status", BROKEN)
def test_a_broken_file_raises_the_fatal_report(tmp_path, name, contents, format, number, status):
    path = tmp_path / name
    path.write_bytes(contents)
    with pytest.raises(msakit.Error) as raised:
        msakit.read(str(path), format=format)
    error = raised.value
    exit_status, fatal_stdout, fatal_stderr = fatal_read(path, format)
    assert exit_status == 1
    assert error.text == fatal_stderr
    assert str(error) == fatal_stderr.strip()
    assert error.number == number
    assert f"ERROR{number}" in str(error) or f"ERROR0{number}" in str(error)
    assert error.status == status
    assert error.file == str(path)
    # The same bytes in memory give the same report, naming the buffer instead.
    with pytest.raises(msakit.Error) as from_memory:
        msakit.read(contents, format=format, name=str(path))
    assert from_memory.value.number == error.number
    assert from_memory.value.text == error.text


def test_a_missing_file_is_an_input_output_error(tmp_path):
    path = tmp_path / "missing.fa"
    with pytest.raises(msakit.Error) as raised:
        msakit.read(path)
    assert raised.value.number == 5
    assert raised.value.status == 1
    assert raised.value.text == fatal_read(path)[2]
    assert isinstance(raised.value, Exception)


def test_the_line_of_a_report_is_given_where_known(tmp_path):
    path = tmp_path / "bad.dist"
    path.write_bytes(b"3\na 0 1 2\nb 1 x 3\nc 2 3 0\n")
    with pytest.raises(msakit.Error) as raised:
        msakit.read(path)
    assert (raised.value.number, raised.value.line) == (163, 3)
    assert "line 3" in str(raised.value)
    # A report that names no line leaves it unknown.
    with pytest.raises(msakit.Error) as raised:
        msakit.read(b">a\nACGT\n>b\nAC\n")
    assert raised.value.line is None


def test_after_a_broken_file_the_next_good_file_reads(tmp_path, examples):
    broken = tmp_path / "broken.fa"
    broken.write_bytes(b">a\nACGT\n>b\nAC\n")
    for _ in range(3):
        with pytest.raises(msakit.Error):
            msakit.read(broken)
        assert msakit.read(examples / "globins.aln").nrows == 6


def test_a_program_catches_the_error_and_goes_on(tmp_path, examples):
    """The whole story in a fresh interpreter: nothing printed by the library, the exception
    caught, the good file read, a normal exit."""
    broken = tmp_path / "empty.fa"
    broken.write_bytes(b"")
    program = (
        "import sys, msakit\n"
        "try:\n"
        "    msakit.read(sys.argv[1])\n"
        "except msakit.Error as error:\n"
        "    sys.stderr.write(f'caught {error.number}\\n')\n"
        "aln = msakit.read(sys.argv[2])\n"
        "sys.stderr.write(f'read {aln.nrows}\\n')\n"
    )
    child = subprocess.run(
        [sys.executable, "-c", program, str(broken), str(examples / "dna_taxa.phy")],
        capture_output=True,
        text=True,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout == ""
    assert child.stderr == "caught 6\nread 4\n"


@pytest.mark.parametrize(
    "name", ["dna_taxa.phy", "globins.phy", "carnivores.dist", "carnivores_distances.nex"]
)
def test_readers_print_nothing(capfd, examples, name):
    msakit.read(examples / name)
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")


def test_the_fatal_reader_does_print_progress(examples):
    # The reason for the test above: the fatal PHYLIP reader writes its progress line.
    status, out, _ = fatal_read(examples / "dna_taxa.phy")
    assert status == 0
    assert "seqnum:4 seqlen:90" in out


def test_a_distance_file_reads_as_a_distance_matrix(examples):
    matrix = msakit.read(examples / "carnivores.dist")
    assert isinstance(matrix, msakit.DistanceMatrix)
    assert matrix.format == "phylip-distances"
    assert matrix.names[0] == "Ursus"
    assert msakit.read(examples / "carnivores_distances.nex").format == "nexus-distances"


def test_the_format_lists_name_every_reader_and_writer():
    assert {"a2m", "clustal", "phylip", "nexus", "msf", "stockholm"} <= set(msakit.input_formats())
    assert {"fasta", "clustal", "phylip", "phylip-strict", "nexus", "msf"} <= set(
        msakit.output_formats()
    )


def test_the_version_is_the_library_s():
    assert msakit.__version__ == msakit.version()
    assert msakit.version().count(".") == 2


def a2m_residues(body):
    """The A2M rule: every byte of a row's lines but NUL and whitespace is a residue."""
    return bytes(b for b in body if b not in b"\0 \t\n\v\f\r")


@pytest.mark.parametrize(
    "lines",
    [
        [b"ACGTACGT", b"ACGTACGT"],  # lines of whole eight-byte words
        [b"ACGTACG", b"ACGTACGTA"],  # and of words and a tail
        [b"ACGT ACGT", b"ACG\tTACGTA"],  # blanks and tabs inside lines
        [b"ACGTACGT\r", b"ACGTACGT\r"],  # CR LF line ends
        [b"AC\x01GTACGT", b"ACGT\x1fACG"],  # control bytes are residues
        [b"AC\xc3\xa9TACG", b"\xffCGTACGTA"],  # so are bytes of 0x80 and above
        [b"ACG\0TACGTA", b"ACGTACGT  "],  # a NUL is passed over
        [b"A" * 64 + b" " + b"C" * 63, b"G" * 130],  # long lines, a blank late in one
    ],
)
def test_a2m_rows_take_every_byte_but_nul_and_whitespace(lines):
    body = b"\n".join(lines) + b"\n"
    residues = a2m_residues(body)
    other = b"-" * len(residues)
    alignment = msakit.read(b">first\n" + body + b">second\n" + other + b"\n")
    assert alignment.rows == [residues.decode("latin-1"), other.decode()]
