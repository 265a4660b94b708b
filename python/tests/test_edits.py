"""The library's edits as methods of Alignment, and msakit.merge / msakit.combine: each changes
the record as its C function does, the rows and names seen from Python follow, and a refused
edit raises msakit.Error with the function's report."""
import re

import pytest

import msakit


def aligned(*pairs):
    return msakit.Alignment([name for name, _ in pairs], [row for _, row in pairs])


def gcg_checksum(row, gap_as_dot=False):
    # GCG's checksum: each upper-cased character times (column mod 57) + 1, summed mod 10000.
    total = 0
    for column, character in enumerate(row):
        if gap_as_dot and character == "-":
            character = "."
        total += ord(character.upper()) * (column % 57 + 1)
    return total % 10000


def test_deldups_marks_all_but_the_last_of_equal_rows():
    alignment = aligned(("a", "AAA"), ("b", "CCC"), ("c", "AAA"), ("d", "GGG"), ("e", "AAA"))
    alignment.deldups()
    assert alignment.deleted == [True, False, True, False, False]
    assert alignment.rows == ["AAA", "CCC", "AAA", "GGG", "AAA"]


def test_delgap_ignores_deleted_rows_and_mingap_does_not():
    rows = [("a", "A-C-"), ("b", "A-G-"), ("c", "T--A")]
    first, second = aligned(*rows), aligned(*rows)
    first.deleted = second.deleted = [False, False, True]
    assert first.rows == ["A-C-", "A-G-", "T--A"]  # the strings are kept before the edit
    first.delgap()
    assert first.rows == ["AC", "AG", "T-"]
    assert first.ncols == 2
    second.mingap()
    assert second.rows == ["AC-", "AG-", "T-A"]
    assert first[:, 1] == "CG-"


def delallgaps_reference(rows, gapfrac, startcol, endcol, startseq, endseq):
    """The rule of MSAdelallgaps, spelled out: columns and rows from 1, both ends included."""
    ncols, nrows = len(rows[0]), len(rows)
    first_col, last_col = max(startcol, 1), min(endcol, ncols)
    window = rows[max(startseq, 1) - 1 : min(endseq, nrows)]
    drop = set()
    for column in range(first_col - 1, last_col):
        gaps = sum(row[column] == "-" for row in window)
        share = gaps / len(window) if window else 0.0
        if share > gapfrac:
            drop.add(column)
    return ["".join(c for k, c in enumerate(row) if k not in drop) for row in rows]


DELALLGAPS_ROWS = ["A--AC-", "A-CA--", "--CA-G", "A-C--G"]


@pytest.mark.parametrize(
    "gapfrac, startcol, endcol, startseq, endseq",
    [
        (0.0, 1, None, 1, None),
        (0.5, 1, None, 1, None),
        (0.25, 1, None, 1, None),
        (0.99, 1, None, 1, None),
        (0.0, 3, 5, 1, None),
        (0.0, 0, 100, -3, 100),
        (0.4, 1, None, 2, 3),
        (0.0, 5, 2, 1, None),
        (0.0, 1, None, 3, 2),
        (-1.0, 1, None, 3, 2),
    ],
)
def test_delallgaps_follows_its_rule(gapfrac, startcol, endcol, startseq, endseq):
    alignment = msakit.Alignment(["r1", "r2", "r3", "r4"], DELALLGAPS_ROWS)
    alignment.delallgaps(gapfrac, startcol=startcol, endcol=endcol, startseq=startseq,
                         endseq=endseq)
    expected = delallgaps_reference(
        DELALLGAPS_ROWS, gapfrac, startcol, endcol if endcol is not None else 10**9,
        startseq, endseq if endseq is not None else 10**9)
    assert alignment.rows == expected
    assert alignment.ncols == len(expected[0])


def test_uniquenames_gives_distinct_names_within_the_width():
    alignment = aligned(("a", "AC"), ("a", "AC"), ("b c", "AC"), ("Bacillus subtilis", "AC"))
    alignment.uniquenames(10)
    assert alignment.names[:3] == ["a", "a_1", "b_c"]
    assert alignment.names[3] == "Bacillus_s"
    assert len(set(alignment.names)) == 4


def test_uniquenames_leaves_deleted_rows_alone():
    alignment = aligned(("x y", "AC"), ("x y", "AC"))
    alignment.deleted = [True, False]
    alignment.uniquenames(10)
    assert alignment.names == ["x y", "x_y"]


def test_uniquenames_has_room_for_a_suffix_on_the_longest_name(tmp_path):
    # A Stockholm record holds its longest name and a terminator, and no more; a repeated
    # name of that length still gets its suffix.
    long_name = "n" * 300
    path = tmp_path / "long.sto"
    path.write_text(f"# STOCKHOLM 1.0\n\n{long_name} AC\n{long_name}x AC\n//\n")
    alignment = msakit.read(path)
    alignment = msakit.Alignment([long_name, long_name], alignment.rows)
    alignment.uniquenames(400)
    assert alignment.names == [long_name, long_name + "_1"]
    read = msakit.read(path)
    read.uniquenames(400)
    assert read.names == [long_name, long_name + "x"]
    merged = msakit.merge([read, read])
    merged.deleted = [False] * 4
    merged.uniquenames(400)
    assert merged.names == [long_name, long_name + "x", long_name + "_1", long_name + "x_1"]


def test_uniquenames_refuses_a_width_below_one():
    alignment = aligned(("a", "AC"))
    with pytest.raises(msakit.Error) as raised:
        alignment.uniquenames(0)
    assert raised.value.number == 176
    assert raised.value.status == 4
    assert alignment.names == ["a"]


def test_fixnamesphy_makes_ten_character_distinct_names():
    alignment = aligned(
        ("seq.one|x", "AC"), ("abcdefghijKL", "AC"), ("abcdefghijMN", "AC"), ("ab", "AC"),
        ("ab", "AC"), ("a b*c-d", "AC"))
    alignment.fixnamesphy()
    names = alignment.names
    assert names[0] == "seq_one_x"
    assert names[1] == "abcdefghij"
    assert names[5] == "a_b_c_d"
    assert all(len(name) <= 10 for name in names)
    assert len(set(names)) == len(names)
    assert names[2].startswith("abcdefgh") and names[4].startswith("ab")


def test_checksums_of_an_msf_file_are_the_ones_it_declares(examples):
    text = (examples / "globins.msf").read_text()
    declared = [int(n) for n in re.findall(r"Name: \S+\s+Len:\s+\d+\s+Check:\s+(\d+)", text)]
    total = int(re.search(r"CompCheck: (\d+)", text).group(1))
    alignment = msakit.read(examples / "globins.msf")
    assert [alignment.msfchecksum(row) for row in range(alignment.nrows)] == declared
    assert alignment.msfmultichecksum() == total


def test_checksums_follow_gcg_s_rule():
    alignment = aligned(("a", "AC-GTacgt"), ("b", "MKV-LLA--"), ("c", "ac-gtACGT"))
    for row in range(alignment.nrows):
        assert alignment.checksum(row) == gcg_checksum(alignment.rows[row])
        assert alignment.msfchecksum(row) == gcg_checksum(alignment.rows[row], gap_as_dot=True)
    sums = [gcg_checksum(row) for row in alignment.rows]
    assert alignment.multichecksum() == sum(sums) % 10000
    alignment.deleted = [False, True, False]
    assert alignment.msfmultichecksum() == sum(
        gcg_checksum(alignment.rows[k], True) for k in (0, 2)) % 10000


@pytest.mark.parametrize("call", ["checksum", "msfchecksum"])
@pytest.mark.parametrize("row", [3, -1])
def test_a_checksum_of_a_row_outside_is_refused(call, row):
    alignment = aligned(("a", "AC"), ("b", "AC"), ("c", "AC"))
    with pytest.raises(msakit.Error) as raised:
        getattr(alignment, call)(row)
    assert raised.value.number == 111


def test_common_segment_finds_the_longest_shared_run():
    first = aligned(("x", "GGGGGGG"), ("y", "MKVLATW"))
    second = aligned(("p", "QQQQQQ"), ("q", "QQLATQ"))
    segment = first.common_segment(second)
    assert isinstance(segment, msakit.Segment)
    assert (segment.length, segment.seq1, segment.seq2) == (3, 1, 1)
    assert (segment.start1, segment.start2) == (3, 2)
    assert first.rows[segment.seq1][segment.start1 : segment.start1 + 3] == "LAT"


def test_common_segment_without_a_shared_residue():
    segment = aligned(("x", "AAAA")).common_segment(aligned(("y", "CCCC")))
    assert segment.length == 0
    assert (segment.start1, segment.end1, segment.start2, segment.end2) == (-1, -1, -1, -1)


def test_merge_stacks_rows_drops_gap_columns_and_marks_repeats():
    merged = msakit.merge([aligned(("a", "AC-T"), ("b", "GC-T")), aligned(("c", "AC-T"))])
    assert merged.names == ["a", "b", "c"]
    assert merged.rows == ["ACT", "GCT", "ACT"]
    assert merged.deleted == [True, False, False]


def test_merge_of_nothing_and_of_unequal_lengths():
    empty = msakit.merge([])
    assert (empty.nrows, empty.ncols) == (0, 0)
    with pytest.raises(msakit.Error) as raised:
        msakit.merge([aligned(("a", "ACGT")), aligned(("b", "AC"))])
    assert raised.value.number == 99
    with pytest.raises(TypeError):
        msakit.merge([aligned(("a", "ACGT")), "ACGT"])


def test_combine_joins_two_alignments_on_their_shared_sequence():
    first = aligned(("s", "AC-GT"), ("x", "ACTGT"))
    second = aligned(("t", "GGCTA"), ("s", "A-CGT"))
    combined = msakit.combine(first, second, 0, 1)
    assert combined.names == ["s", "x", "t", "s"]
    assert combined.rows == ["A-C-GT", "A-CTGT", "GGC-TA", "A-C-GT"]
    assert combined.deleted == [False, False, False, True]
    assert first.rows == ["AC-GT", "ACTGT"] and second.nrows == 2


@pytest.mark.parametrize(
    "ref1, ref2, number", [(0, 0, 115), (0, 5, 118), (-1, 1, 118)]
)
def test_combine_refuses(ref1, ref2, number):
    first = aligned(("s", "AC-GT"), ("x", "ACTGT"))
    second = aligned(("t", "GGCTA"), ("s", "A-CGT"))
    with pytest.raises(msakit.Error) as raised:
        msakit.combine(first, second, ref1, ref2)
    assert raised.value.number == number


def test_zero_rows_and_zero_columns_go_through_every_edit():
    for alignment in (msakit.Alignment([], []), aligned(("a", ""), ("b", ""))):
        alignment.deldups()
        alignment.delgap()
        alignment.mingap()
        alignment.delallgaps(0.5)
        alignment.uniquenames(10)
        alignment.fixnamesphy()
        assert alignment.multichecksum() == 0
        assert alignment.msfmultichecksum() == 0
        assert alignment.common_segment(alignment).length == 0
        assert msakit.merge([alignment, alignment]).ncols == 0
