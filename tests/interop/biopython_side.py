#!/usr/bin/env python3
"""The independent side of the interop tests: Biopython reads and converts alignments, and a
plain parser reads PHYLIP distance matrices. Prints one line per row on standard output:
the name, a tab, then the row's characters (read) or its values separated by blanks (dist).

  biopython_side.py read FORMAT FILE [FORMAT FILE ...]
                                              names and rows as Biopython's AlignIO reads them;
                                              each file's rows follow a line '==' TAB FILE,
                                              or '==!' TAB FILE when Biopython refuses it
  biopython_side.py names FORMAT FILE [FORMAT FILE ...]
                                              the same batches with the names only: a FASTA
                                              row's whole header line, the id elsewhere
  biopython_side.py convert IN INFMT OUT OUTFMT [MOLECULE]
                                              AlignIO.convert (NEXUS needs DNA or protein)
  biopython_side.py write IN INFMT MOLECULE OUTFMT OUT [OUTFMT OUT ...]
                                              AlignIO.write of one alignment in several formats;
                                              prints 'written' or 'refused' TAB OUT for each
  biopython_side.py dist FILE                 names and the full matrix of a PHYLIP distance file
                                              (square or lower-triangular, with or without diagonal)
  biopython_side.py dists FILE [FILE ...]     the same for several files, each after a line
                                              '==' TAB FILE, or '==!' TAB FILE when it is malformed
"""
import os
import sys


def read(fmt, path):
    from Bio import AlignIO
    alignment = AlignIO.read(path, fmt)
    return ["%s\t%s" % (record.id, record.seq) for record in alignment]


def names(fmt, path):
    from Bio import AlignIO
    alignment = AlignIO.read(path, fmt)
    return [record.description if fmt == "fasta" else record.id for record in alignment]


def convert(source, source_fmt, target, target_fmt, molecule=None):
    from Bio import AlignIO
    count = AlignIO.convert(source, source_fmt, target, target_fmt, molecule_type=molecule)
    return ["alignments\t%d" % count]


def write(source, source_fmt, molecule, targets):
    from Bio import AlignIO
    alignment = AlignIO.read(source, source_fmt)
    for record in alignment:
        record.annotations["molecule_type"] = molecule
    result = []
    for fmt, path in targets:
        try:
            AlignIO.write(alignment, path, fmt)
            result.append("written\t" + path)
        except Exception:  # a format that cannot hold these names: no file
            if os.path.exists(path):
                os.remove(path)
            result.append("refused\t" + path)
    return result


def dist(path):
    # PHYLIP: a count line, then per taxon a 10-character name field and its values, which may
    # run over several lines; a row holds n values (square), i or i + 1 (lower triangle). When
    # that reading fails, names are the first word of the line (relaxed, as scikit-bio writes).
    try:
        return dist_reading(path, strict_name)
    except ValueError:
        return dist_reading(path, lambda line: (line.split(None, 1) + [""])[:2])


def strict_name(line):
    # A field that holds a blank and ends inside a word ("dna1 0.000|000") is a relaxed name
    # followed by values, not a ten-character name.
    field = line[:10]
    if " " in field.strip() and len(line) > 10 and not field[-1].isspace() \
            and not line[10].isspace():
        raise ValueError("the name field cuts a word")
    return field.strip(), line[10:]


def dist_reading(path, split_name):
    with open(path) as handle:
        count = int(handle.readline().split()[0])
        text = handle.read()
    lines = text.splitlines()
    if len(lines) < count:
        raise ValueError("fewer rows than taxa")
    names, values, position = [], [], 0
    for i in range(count):
        name, rest = split_name(lines[position])
        position += 1
        names.append(name)
        row = [float(v) for v in rest.split()]
        while position < len(lines) and len(row) < count and lines[position].startswith(" ") \
                and lines[position].strip():
            row += [float(v) for v in lines[position].split()]
            position += 1
        values.append(row)
    shapes = [[count] * count, list(range(count)), list(range(1, count + 1))]
    if [len(row) for row in values] not in shapes:  # one layout for the whole matrix
        raise ValueError("rows of mixed layouts")
    matrix = [[0.0] * count for _ in range(count)]
    for i, row in enumerate(values):
        if len(row) == count:
            matrix[i] = row
        else:
            for j, value in enumerate(row):
                matrix[i][j] = matrix[j][i] = value
    return ["%s\t%s" % (name, " ".join(repr(v) for v in row)) for name, row in zip(names, matrix)]


def main(argv):
    if len(argv) >= 3 and len(argv) % 2 == 1 and argv[0] in ("read", "names"):
        result = []
        for fmt, path in zip(argv[1::2], argv[2::2]):
            try:
                result += ["==\t" + path] + (read if argv[0] == "read" else names)(fmt, path)
            except Exception:  # any refusal: the file is reported, the others still read
                result += ["==!\t" + path]
    elif len(argv) >= 5 and argv[0] == "convert":
        result = convert(*argv[1:6])
    elif len(argv) >= 6 and len(argv) % 2 == 0 and argv[0] == "write":
        result = write(argv[1], argv[2], argv[3], list(zip(argv[4::2], argv[5::2])))
    elif len(argv) == 2 and argv[0] == "dist":
        result = dist(argv[1])
    elif len(argv) >= 2 and argv[0] == "dists":
        result = []
        for path in argv[1:]:
            try:
                result += ["==\t" + path] + dist(path)
            except Exception:  # malformed: reported, the others still read
                result += ["==!\t" + path]
    else:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write("".join(line + "\n" for line in result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
