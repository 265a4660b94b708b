"""The plain Python types of the msakit package: the exception every failed call raises and the
result of Alignment.common_segment. The extension module builds its results from these."""
from collections import namedtuple


class Error(Exception):
    """A failure reported by the msakit library, which leaves the interpreter running.

    str(error) is the library's message without its surrounding blank lines; the attributes
    hold the rest of the report:
      number  the report's number (69 for "ERROR69: ..."), 0 for a report without one
      file    the file, stream or buffer the call read or wrote, or None
      line    the line of the input (from 1) the report is about, or None when not known
      status  the library's status code (1 input/output, 2 format, 3 memory, 4 argument)
      text    the report exactly as the library's fatal functions print it
    """

    def __init__(self, message, number=0, file=None, line=None, status=0, text=None):
        super().__init__(message)
        self.number = number
        self.file = file
        self.line = line
        self.status = status
        self.text = message if text is None else text

    def __reduce__(self):
        # Keeps the attributes through pickling (multiprocessing, concurrent.futures).
        return (type(self), (str(self), self.number, self.file, self.line, self.status, self.text))


Segment = namedtuple("Segment", "length seq1 start1 end1 seq2 start2 end2")
Segment.__doc__ = """The longest run of equal residues that a row of one alignment shares with a
row of another (Alignment.common_segment): its number of residues, then for each alignment
the row and the first and last columns of the run; length 0 and -1 elsewhere when there is
none."""
