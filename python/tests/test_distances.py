"""msakit.DistanceMatrix: read from PHYLIP and NEXUS distance files, its names and values as
lists and through the buffer protocol, built from Python, and written by the distance writers."""
import pytest

import msakit

CARNIVORES = ["Ursus", "Canis", "Felis", "Lutra"]


@pytest.fixture
def matrix(examples):
    return msakit.read(examples / "carnivores.dist")


def test_names_values_and_indexing(matrix, examples):
    assert matrix.names[:4] == CARNIVORES
    n = len(matrix)
    values = matrix.values
    assert len(values) == n and all(len(row) == n for row in values)
    assert values[0][1] == pytest.approx(0.3120)
    assert matrix[0, 1] == values[0][1] == matrix[1, 0]
    assert matrix[-1] == values[-1]
    assert all(values[i][i] == 0 for i in range(n))
    with pytest.raises(IndexError):
        matrix[n, 0]
    assert repr(matrix) == f"<msakit.DistanceMatrix of {n} taxa (phylip-distances)>"


def test_the_buffer_is_a_read_only_square_of_doubles(matrix):
    view = memoryview(matrix)
    n = len(matrix)
    assert (view.format, view.shape, view.readonly) == ("d", (n, n), True)
    assert view.tolist() == matrix.values
    with pytest.raises(TypeError):
        view[0, 0] = 1.0


def test_nexus_and_phylip_files_of_one_matrix_agree(examples, matrix):
    nexus = msakit.read(examples / "carnivores_distances.nex")
    assert [name.lower() for name in nexus.names] == [name.lower() for name in matrix.names]
    for row, expected in zip(nexus.values, matrix.values):
        assert row == pytest.approx(expected)


@pytest.mark.parametrize("format", ["phylip-distances", "nexus-distances"])
def test_written_matrices_read_back(matrix, format, tmp_path, capfd):
    text = matrix.to_bytes(format)
    path = tmp_path / "out.dist"
    matrix.write(path, format)
    assert path.read_bytes() == text
    back = msakit.read(text)
    assert isinstance(back, msakit.DistanceMatrix)
    assert [name.lower() for name in back.names] == [name.lower() for name in matrix.names]
    for row, expected in zip(back.values, matrix.values):
        assert row == pytest.approx(expected, abs=1e-6)
    assert capfd.readouterr() == ("", "")  # no "written out" line


def test_a_one_row_form_of_a_distance_format_is_refused(matrix):
    with pytest.raises(msakit.Error) as raised:
        matrix.to_bytes("phylip-distances", row=0)
    assert raised.value.number == 132


def test_built_from_python():
    built = msakit.DistanceMatrix(["a", "b", "c"], [[0, 1, 2], [1, 0, 3.5], [2, 3.5, 0]])
    assert built.values == [[0, 1, 2], [1, 0, 3.5], [2, 3.5, 0]]
    back = msakit.read(built.to_bytes("phylip-distances"))
    assert back.names == ["a", "b", "c"]
    assert back.values == built.values
    with pytest.raises(ValueError, match="row 1 has 2 values, expected 3"):
        msakit.DistanceMatrix(["a", "b", "c"], [[0, 1, 2], [1, 0], [2, 3, 0]])
    with pytest.raises(ValueError, match="2 names for 1 rows"):
        msakit.DistanceMatrix(["a", "b"], [[0, 1]])
