"""Conversion between msakit alignments and Biopython's, loaded only when asked for: Biopython
is optional. Names follow Biopython's FASTA reader, whose id is a title's first word and whose
description is the whole title, so a file read by either gives the same records."""


def _import_biopython():
    try:
        from Bio.Align import MultipleSeqAlignment
        from Bio.Seq import Seq
        from Bio.SeqRecord import SeqRecord
    except ImportError as error:
        raise ImportError(
            "msakit's Biopython conversion needs Biopython, which cannot be imported "
            "(Debian: apt install python3-biopython; else: pip install biopython)"
        ) from error
    return MultipleSeqAlignment, Seq, SeqRecord


def to_biopython(alignment):
    """A Bio.Align.MultipleSeqAlignment of the rows not marked deleted."""
    MultipleSeqAlignment, Seq, SeqRecord = _import_biopython()
    records = []
    for name, row, deleted in zip(alignment.names, alignment.rows, alignment.deleted):
        if deleted:
            continue
        words = name.split(None, 1)
        identifier = words[0] if words else name
        records.append(SeqRecord(Seq(row), id=identifier, name=identifier, description=name))
    return MultipleSeqAlignment(records)


def _record_name(record):
    # Biopython's writers put the description after the id unless it already starts with it.
    identifier = record.id if record.id is not None else ""
    description = record.description or ""
    words = description.split(None, 1)
    if words and words[0] == identifier:
        return description
    return identifier


def from_biopython(alignment, alignment_type):
    """An msakit Alignment of a MultipleSeqAlignment (or any iterable of SeqRecord) or of a
    Bio.Align.Alignment (its aligned rows; names from its sequences' ids where they have them)."""
    _import_biopython()
    if hasattr(alignment, "sequences") and hasattr(alignment, "coordinates"):
        names = []
        for number, sequence in enumerate(alignment.sequences):
            names.append(_record_name(sequence) if hasattr(sequence, "id") else f"seq{number + 1}")
        rows = [alignment[number] for number in range(len(alignment.sequences))]
        return alignment_type(names, rows)
    records = list(alignment)
    return alignment_type([_record_name(r) for r in records], [str(r.seq) for r in records])


def distances_to_biopython(matrix):
    """A Bio.Phylo.TreeConstruction.DistanceMatrix: the lower triangle with its diagonal."""
    _import_biopython()
    from Bio.Phylo.TreeConstruction import DistanceMatrix

    values = matrix.values
    lower = [row[: number + 1] for number, row in enumerate(values)]
    return DistanceMatrix(matrix.names, lower)
