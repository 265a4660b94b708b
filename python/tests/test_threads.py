"""The module in threads: reads and writes run without the GIL, each record behind its own
lock, so threads reading, writing and editing the same alignment never see it half changed."""
import random
import threading

import msakit


def run_all(workers):
    errors = []

    def guarded(work):
        try:
            work()
        except Exception as error:  # noqa: BLE001 - reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(work,)) for work in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []


def test_threads_read_the_same_file_alike(examples):
    expected = msakit.read(examples / "globins.aln").rows
    results = []
    run_all([lambda: results.append(msakit.read(examples / "globins.aln").rows)] * 8)
    assert results == [expected] * 8


def test_writes_and_edits_of_one_alignment_interleave_whole():
    # 1000 rows of 400 columns, column k gapped in a share of rows growing with k, so each
    # delallgaps below drops columns while the writers run.
    generator = random.Random(11)
    rows = ["".join("-" if generator.random() < k / 400 else "ACGT"[k % 4] for k in range(400))
            for _ in range(1000)]
    alignment = msakit.Alignment([f"r{n}" for n in range(1000)], rows)
    widths = []

    def write():
        for _ in range(6):
            # The reader refuses rows of unequal length: a write of a half-edited record fails.
            widths.append(msakit.read(alignment.to_bytes("fasta")).ncols)

    def edit():
        for gapfrac in (0.9, 0.7, 0.5, 0.3, 0.1):
            alignment.delallgaps(gapfrac)
            assert len(set(map(len, alignment.rows))) == 1

    run_all([write, write, edit])
    assert widths and all(width >= alignment.ncols for width in widths)
