"""Alignment.to_biopython / from_biopython: the same records Biopython's own readers give, both
ways; without Biopython, a clear ImportError."""
import subprocess
import sys

import pytest

import msakit

Bio = pytest.importorskip("Bio")
from Bio import AlignIO  # noqa: E402


@pytest.mark.parametrize(
    "name, format", [("globins.fasta", "fasta"), ("globins.aln", "clustal"),
                     ("dna_taxa.phy", "phylip-relaxed")]
)
def test_to_biopython_gives_biopython_s_own_reading(examples, name, format):
    ours = msakit.read(examples / name).to_biopython()
    theirs = AlignIO.read(examples / name, format)
    assert [r.id for r in ours] == [r.id for r in theirs]
    assert [str(r.seq).upper() for r in ours] == [str(r.seq).upper() for r in theirs]
    if format == "fasta":
        assert [r.description for r in ours] == [r.description for r in theirs]


def test_names_with_blanks_keep_their_whole_text_both_ways():
    alignment = msakit.Alignment(["sp|P1| alpha chain", "beta"], ["AC-T", "ACGT"])
    records = alignment.to_biopython()
    assert [r.id for r in records] == ["sp|P1|", "beta"]
    assert [r.description for r in records] == ["sp|P1| alpha chain", "beta"]
    back = msakit.Alignment.from_biopython(records)
    assert back.names == alignment.names and back.rows == alignment.rows


def test_from_biopython_of_what_biopython_read_and_wrote(examples, tmp_path):
    theirs = AlignIO.read(examples / "globins.aln", "clustal")
    ours = msakit.Alignment.from_biopython(theirs)
    assert ours.names == msakit.read(examples / "globins.aln").names
    assert ours.rows == msakit.read(examples / "globins.aln").rows
    AlignIO.write(theirs, tmp_path / "by_bio.fasta", "fasta")
    assert msakit.read(tmp_path / "by_bio.fasta").rows == ours.rows


def test_deleted_rows_stay_out_of_biopython():
    alignment = msakit.Alignment(["a", "b", "c"], ["AC", "AC", "GT"])
    alignment.deldups()
    assert [r.id for r in alignment.to_biopython()] == ["b", "c"]


def test_the_newer_alignment_class_converts_too():
    from Bio import Align

    pairwise = Align.PairwiseAligner().align("ACGTT", "ACTT")[0]
    ours = msakit.Alignment.from_biopython(pairwise)
    assert ours.rows == [pairwise[0], pairwise[1]]
    assert ours.nrows == 2


def test_a_distance_matrix_converts_to_biopython_s(examples):
    matrix = msakit.read(examples / "carnivores.dist")
    theirs = matrix.to_biopython()
    assert theirs.names == matrix.names
    assert theirs["Ursus", "Canis"] == pytest.approx(matrix[0, 1])


def test_without_biopython_the_error_says_what_is_missing(examples):
    program = (
        "import sys\n"
        "sys.modules['Bio'] = None\n"
        "import msakit\n"
        "aln = msakit.read(sys.argv[1])\n"
        "try:\n"
        "    aln.to_biopython()\n"
        "except ImportError as error:\n"
        "    print(error)\n"
    )
    child = subprocess.run([sys.executable, "-c", program, str(examples / "globins.aln")],
                           capture_output=True, text=True)
    assert child.returncode == 0, child.stderr
    assert "needs Biopython" in child.stdout
