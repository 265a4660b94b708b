"""msakit.Alignment as a Python object: built from strings, its names and rows, indexing and
slicing by rows and columns, flags, copies."""
import pytest

import msakit

NAMES = ["alpha", "beta", "gamma", "delta"]
ROWS = ["ACGT-A", "AC-TTA", "TCGA-A", "A--TGA"]


@pytest.fixture
def alignment():
    return msakit.Alignment(NAMES, ROWS)


def test_built_from_strings(alignment):
    assert alignment.names == NAMES
    assert alignment.rows == ROWS
    assert (alignment.nrows, alignment.ncols, len(alignment)) == (4, 6, 4)
    assert alignment.deleted == [False] * 4
    assert alignment.format is None
    assert list(alignment) == ROWS
    assert repr(alignment) == "<msakit.Alignment of 4 rows x 6 columns>"


def test_bytes_build_too_and_rows_are_latin_1():
    built = msakit.Alignment([b"a", "\u00e9t\u00e9"], [b"AC\xe9", "AC\u00ff"])
    assert built.rows == ["AC\u00e9", "AC\u00ff"]
    assert built.names == ["a", "\u00e9t\u00e9"]
    # UTF-8 names go out as UTF-8.
    assert "\u00e9t\u00e9" in built.to_string("fasta")


@pytest.mark.parametrize(
    "names, rows, error, message",
    [
        (["a", "b"], ["ACGT", "AC"], ValueError, "row 1 has 2 characters, expected 4"),
        (["a"], ["AC", "AC"], ValueError, "1 names for 2 rows"),
        (["a"], ["A\0C"], ValueError, "NUL"),
        (["a"], ["AC\u0100"], UnicodeEncodeError, ""),
        ([1], ["AC"], TypeError, "a name must be str or bytes"),
    ],
)
def test_built_from_strings_refuses(names, rows, error, message):
    with pytest.raises(error, match=message):
        msakit.Alignment(names, rows)


def test_an_empty_alignment():
    empty = msakit.Alignment([], [])
    assert (empty.nrows, empty.ncols, empty.rows, empty.names) == (0, 0, [], [])
    assert empty[:, 2:5].ncols == 0


def test_rows_are_built_once_and_lists_are_the_caller_s(alignment):
    first = alignment.rows
    first.append("junk")
    second = alignment.rows
    assert second == ROWS
    assert all(a is b for a, b in zip(first, second))


@pytest.mark.parametrize(
    "index, expected",
    [
        (0, "ACGT-A"),
        (-1, "A--TGA"),
        ((1, 2), "-"),
        ((1, -1), "A"),
        ((2, slice(1, 4)), "CGA"),
        ((slice(None), 1), "CCC-"),
        ((slice(1, 3), 0), "AT"),
        ((slice(None, None, -1), 0), "ATAA"),
    ],
)
def test_indexing_gives_strings(alignment, index, expected):
    assert alignment[index] == expected


@pytest.mark.parametrize(
    "index, names, rows",
    [
        (slice(1, 3), NAMES[1:3], ROWS[1:3]),
        (slice(None, None, 2), NAMES[::2], ROWS[::2]),
        (slice(None, None, -1), NAMES[::-1], ROWS[::-1]),
        (slice(5, 9), [], []),
        ((slice(None), slice(1, 4)), NAMES, [r[1:4] for r in ROWS]),
        ((slice(None), slice(None, None, 2)), NAMES, [r[::2] for r in ROWS]),
        ((slice(None), slice(-2, None)), NAMES, [r[-2:] for r in ROWS]),
        ((slice(1, 2), slice(4, 100)), NAMES[1:2], [ROWS[1][4:]]),
        ((slice(None), slice(3, 3)), NAMES, [""] * 4),
    ],
)
def test_slicing_gives_new_alignments(alignment, index, names, rows):
    part = alignment[index]
    assert isinstance(part, msakit.Alignment)
    assert part.names == names
    assert part.rows == rows
    assert part.ncols == (len(rows[0]) if rows else part.ncols)
    # The original is untouched and the part is a record of its own.
    part.delgap()
    assert alignment.rows == ROWS


@pytest.mark.parametrize("index", [4, -5, (0, 6), (slice(None), 6), (9, 0)])
def test_indexing_outside_raises_index_error(alignment, index):
    with pytest.raises(IndexError):
        alignment[index]


def test_an_index_of_three_parts_is_refused(alignment):
    with pytest.raises(IndexError):
        alignment[0, 1, 2]


@pytest.mark.parametrize("index", [1.0, "a", (0, 1.5), (slice(None), "b")])
def test_an_index_that_is_no_integer_is_a_type_error(alignment, index):
    with pytest.raises(TypeError):
        alignment[index]


def test_deleted_flags_are_visible_settable_and_go_with_slices(alignment):
    alignment.deleted = [False, True, False, True]
    assert alignment.deleted == [False, True, False, True]
    assert alignment[1:3].deleted == [True, False]
    assert ">beta" not in alignment.to_string("fasta")
    with pytest.raises(ValueError, match="one flag per row"):
        alignment.deleted = [True]


def test_a_copy_is_independent(alignment):
    copy = alignment.copy()
    assert (copy.names, copy.rows) == (NAMES, ROWS)
    copy.deleted = [False, True, False, True]
    copy.delgap()  # column 5 is a gap in the rows left
    assert alignment.rows == ROWS
    assert alignment.deleted == [False] * 4
    assert copy.rows == ["ACGTA", "AC-TA", "TCGAA", "A--TA"]


def test_a_read_alignment_slices_keep_its_format_and_filename(examples):
    read = msakit.read(examples / "globins.aln")
    part = read[:2, 10:20]
    assert part.format == "clustal"
    assert part.filename == str(examples / "globins.aln")
    assert part.rows == [row[10:20] for row in read.rows[:2]]
