#!/usr/bin/env bash
# Times msakit convert and info against other tools of the field on the same generated files:
#   bench/compare.sh [MSAKIT] [SCRATCH]
# MSAKIT is the tool to time (default build/bin/msakit; use a Release build), SCRATCH the folder
# for the generated files (default: a fresh one under TMPDIR, removed at the end). RUNS (default
# 5) runs per command, TIMEOUT (default 120) seconds before a run is given up.
#
# It generates a 100 MB DNA alignment of 5,000 rows x 20,000 columns as A2M and, with msakit
# itself, as CLUSTAL, PHYLIP and NEXUS, and a million rows x 100 columns as A2M (110 MB). Every
# file is read once before timing, so all runs read from the page cache; every output goes to
# /dev/null. Printed: a Markdown table of the median wall seconds and the median peak memory
# (maximum resident set, MB) of each command, and the ratio msakit / peer of seconds in the same
# run (below 1: msakit is faster). "load" is msakit reading the file and writing no column
# (convert --len 0), the yardstick for info, beside msakit_load_only (the library's read call
# alone) when it is built beside MSAKIT. A peer that is not installed is skipped with a
# note; a run over TIMEOUT shows "timeout".
#
# This is a benchmark, not a test: wall times on a shared machine drift, compare rows of one run.
set -u

MSAKIT=${1:-build/bin/msakit}
RUNS=${RUNS:-5}
TIMEOUT=${TIMEOUT:-120}
if [[ ! -x $MSAKIT ]]; then
    echo "compare.sh: no msakit at $MSAKIT (give its path as the first argument)" >&2
    exit 2
fi
MSAKIT=$(realpath "$MSAKIT")
# The library's read call alone (bench/load_only.cpp), built beside the tool.
LOAD_ONLY=$(dirname "$MSAKIT")/msakit_load_only
source "$(dirname "$(realpath "$0")")/scratch.sh"
scratch_folder compare "${@:2:1}"
PYTHON=/usr/bin/python3
NOTES=()

# Rows x columns of random DNA with about 10 % '-', as A2M with 60 residues a line; seeded, so
# every run times the same bytes.
generate() {
    "$PYTHON" - "$1" "$2" "$3" <<'EOF'
import random, sys
rows, columns, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rng = random.Random(12)
table = bytes(b"ACGT"[i % 4] if i < 230 else ord("-") for i in range(256))
with open(path, "wb") as out:
    for r in range(rows):
        row = rng.randbytes(columns).translate(table)
        out.write(b">seq%07d\n" % r)
        for k in range(0, columns, 60):
            out.write(row[k:k + 60] + b"\n")
EOF
}

cd "$SCRATCH" || exit 1
[[ -s aln.a2m ]] || generate 5000 20000 aln.a2m
[[ -s million.a2m ]] || generate 1000000 100 million.a2m
for format in clustal phylip nexus; do
    [[ -s aln.$format ]] || "$MSAKIT" -q convert aln.a2m --to "$format" -o "aln.$format" --force
done
cat aln.* million.a2m >/dev/null

have() { command -v "$1" >/dev/null 2>&1; }
have_biopython() { "$PYTHON" -c "import Bio" 2>/dev/null; }

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure CMD...: "seconds peak_MB" as medians of RUNS runs, or "timeout".
measure() {
    local times=() peaks=() start end peak
    for ((i = 0; i < RUNS; ++i)); do
        start=$EPOCHREALTIME
        if ! /usr/bin/time -f %M -o time.out timeout "$TIMEOUT" "$@" >/dev/null 2>&1; then
            if [[ $(head -c 7 time.out) == Command ]] && grep -q "status 124" time.out; then
                echo timeout
                return
            fi
        fi
        end=$EPOCHREALTIME
        peak=$(tail -n 1 time.out)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
        peaks+=("$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')")
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${peaks[@]}" | median)"
}

echo "| task | command | seconds | peak MB | msakit / this |"
echo "|---|---|---|---|---|"
TASK_MSAKIT=""
# row TASK LABEL CMD...: times CMD and prints its row; the first row of a task is msakit's.
row() {
    local task=$1 label=$2
    shift 2
    local result seconds peak ratio
    result=$(measure "$@")
    if [[ $result == timeout ]]; then
        echo "| $task | $label | timeout (${TIMEOUT} s) | | |"
        return
    fi
    read -r seconds peak <<<"$result"
    if [[ $label == msakit* && -z $TASK_MSAKIT ]]; then
        TASK_MSAKIT=$seconds
        ratio=""
    else
        ratio=$(awk -v m="$TASK_MSAKIT" -v p="$seconds" 'BEGIN { if (p > 0) printf "%.2f", m / p }')
    fi
    echo "| $task | $label | $seconds | $peak | $ratio |"
}
task() { TASK_MSAKIT=""; }
skip() { NOTES+=("$1 not installed: its rows are skipped"); }

# Biopython's own converters, as one command each: MODULE IN IN_FORMAT OUT_FORMAT.
bio() { echo "from Bio import $1; $1.convert('$2', '$3', '/dev/null', '$4')"; }
have_biopython || skip "Biopython ($PYTHON -c 'import Bio')"
have seqret || skip "EMBOSS seqret"
have esl-reformat || skip "Easel esl-reformat"
have seqkit || skip "seqkit"

task
row "A2M → CLUSTAL" "msakit convert" "$MSAKIT" -q convert aln.a2m --to clustal -o /dev/null
have esl-reformat && row "A2M → CLUSTAL" "esl-reformat clustal" esl-reformat -o /dev/null clustal aln.a2m
have seqret && row "A2M → CLUSTAL" "seqret" seqret -auto -sequence fasta::aln.a2m -outseq clustal::/dev/null
have_biopython && row "A2M → CLUSTAL" "Biopython AlignIO" "$PYTHON" -c "$(bio AlignIO aln.a2m fasta clustal)"

task
row "A2M → A2M" "msakit convert" "$MSAKIT" -q convert aln.a2m --to a2m -o /dev/null
row "A2M → A2M" "cat" cat aln.a2m
have seqkit && row "A2M → A2M" "seqkit seq" seqkit seq aln.a2m
have esl-reformat && row "A2M → A2M" "esl-reformat afa" esl-reformat -o /dev/null afa aln.a2m
have seqret && row "A2M → A2M" "seqret" seqret -auto -sequence fasta::aln.a2m -outseq fasta::/dev/null
have_biopython && row "A2M → A2M" "Biopython SeqIO" "$PYTHON" -c "$(bio SeqIO aln.a2m fasta fasta)"

for input in clustal phylip nexus; do
    task
    name=${input^^}
    [[ $input == phylip ]] && bio=phylip-relaxed || bio=$input
    row "$name → A2M" "msakit convert" "$MSAKIT" -q convert "aln.$input" --to a2m -o /dev/null
    have esl-reformat && row "$name → A2M" "esl-reformat afa" esl-reformat -o /dev/null afa "aln.$input"
    have seqret && row "$name → A2M" "seqret" seqret -auto -sequence "$input::aln.$input" -outseq fasta::/dev/null
    have_biopython && row "$name → A2M" "Biopython AlignIO" "$PYTHON" -c "$(bio AlignIO "aln.$input" "$bio" fasta)"
done

task
row "info (A2M)" "msakit info" "$MSAKIT" -q info aln.a2m
row "info (A2M)" "msakit load" "$MSAKIT" -q convert aln.a2m --to a2m --len 0 -o /dev/null
[[ -x $LOAD_ONLY ]] && row "info (A2M)" "msakit_load_only" "$LOAD_ONLY" aln.a2m
have seqkit && row "info (A2M)" "seqkit stats" seqkit stats aln.a2m

task
row "10⁶ × 100 A2M → A2M" "msakit convert" "$MSAKIT" -q convert million.a2m --to a2m -o /dev/null
row "10⁶ × 100 A2M → A2M" "cat" cat million.a2m
have seqkit && row "10⁶ × 100 A2M → A2M" "seqkit seq" seqkit seq million.a2m
have esl-reformat && row "10⁶ × 100 A2M → A2M" "esl-reformat afa" esl-reformat -o /dev/null afa million.a2m
task
row "10⁶ × 100 A2M → CLUSTAL" "msakit convert" "$MSAKIT" -q convert million.a2m --to clustal -o /dev/null
task
row "info (10⁶ × 100 A2M)" "msakit info" "$MSAKIT" -q info million.a2m
row "info (10⁶ × 100 A2M)" "msakit load" "$MSAKIT" -q convert million.a2m --to a2m --len 0 -o /dev/null
[[ -x $LOAD_ONLY ]] && row "info (10⁶ × 100 A2M)" "msakit_load_only" "$LOAD_ONLY" million.a2m
have seqkit && row "info (10⁶ × 100 A2M)" "seqkit stats" seqkit stats million.a2m

echo
echo "Files: $(du -m aln.a2m | cut -f1) MB A2M, $(du -m aln.clustal | cut -f1) MB CLUSTAL," \
    "$(du -m aln.phylip | cut -f1) MB PHYLIP, $(du -m aln.nexus | cut -f1) MB NEXUS," \
    "$(du -m million.a2m | cut -f1) MB million-row A2M; medians of $RUNS runs, $(nproc) cores."
for note in "${NOTES[@]}"; do echo "Note: $note."; done
