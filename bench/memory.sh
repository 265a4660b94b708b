#!/usr/bin/env bash
# Peak memory of loading a file, and of `msakit info` on it, against the file's size:
#   bench/memory.sh [BUILD] [SCRATCH]
# BUILD is the build folder holding bin/msakit and bin/msakit_load_only (default build; use a
# Release build), SCRATCH the folder for the generated files (default: a fresh one under
# TMPDIR, removed at the end). LIMIT_MB (default 8192) caps each run's address space, so that
# a hostile file cannot take the machine down: a run that hits it is refused with ERROR59.
#
# The files: large ordinary inputs (a 100 MB alignment of 5,000 x 20,000 as A2M and as CLUSTAL,
# a million short FASTA rows, a million rows x 100 columns, a 10,000-taxon PHYLIP distance
# matrix, square and lower triangle, a 5,000-taxon NEXUS DISTANCES block) and small hostile
# ones (many short rows, one very long name, counts declared far beyond what the file holds). Printed: a Markdown table of the file's size, the peak resident
# memory (MB, /usr/bin/time %M) of msakit_load_only (the tool's read call and nothing else), of
# msakit info and of msakit convert (to CLUSTAL, from CLUSTAL to A2M, distances to NEXUS), each
# also as a multiple of the file's size, whether all stay within 50 MB plus 40 times the file's
# size (the bound the library holds for every input), and what the library made of the file
# ("refused ERRORn" when it refused it). The first row, a file of a few hundred bytes, is the
# fixed cost of a process. A mapped file's pages count in the resident set while they are
# mapped; the readers give back those they have read.
#
# A second table gives the peak of every other command on the 100 MB alignment.
#
# Peak memory barely moves between runs, unlike wall time; it is still a benchmark, not a test.
set -u

BUILD=${1:-build}
LIMIT_MB=${LIMIT_MB:-8192}
LOAD=$BUILD/bin/msakit_load_only
MSAKIT=$BUILD/bin/msakit
for program in "$LOAD" "$MSAKIT"; do
    if [[ ! -x $program ]]; then
        echo "memory.sh: no $program (give the build folder as the first argument)" >&2
        exit 2
    fi
done
LOAD=$(realpath "$LOAD")
MSAKIT=$(realpath "$MSAKIT")
source "$(dirname "$(realpath "$0")")/scratch.sh"
scratch_folder memory "${@:2:1}"
PYTHON=/usr/bin/python3
SOURCE=$(dirname "$(realpath "$0")")/..

# Writes the file for case $1 to $2 (nothing when it is there already).
generate() {
    [[ -s $2 ]] && return
    "$PYTHON" - "$1" "$2" <<'EOF'
import sys

case, path = sys.argv[1], sys.argv[2]
out = open(path, "w")
if case == "aln_100mb":  # 5,000 rows x 20,000 columns of DNA, 60 a line
    import random
    rng = random.Random(12)
    table = bytes(b"ACGT"[i % 4] if i < 230 else ord("-") for i in range(256))
    for r in range(5000):
        row = rng.randbytes(20000).translate(table)
        out.write(">seq%07d\n" % r)
        out.writelines(row[k:k + 60].decode() + "\n" for k in range(0, 20000, 60))
elif case == "short_rows":  # 10^6 rows ">rN\nA\n"
    out.writelines(">r%d\nA\n" % i for i in range(1000000))
elif case == "rows_x100":  # 10^6 rows of 100 columns
    row = ("ACGT-" * 20) + "\n"
    out.writelines(">r%d\n%s" % (i, row) for i in range(1000000))
elif case == "distances":  # 10,000 taxa, square, 0 on the diagonal
    taxa = 10000
    base = "0.10 " * taxa
    out.write("%d\n" % taxa)
    for i in range(taxa):
        values = base[: 5 * i] + "0.00 " + base[5 * i + 5 :]
        out.write("%-10s%s\n" % ("t%d" % i, values.rstrip()))
elif case == "distances_lower":  # 10,000 taxa, lower triangle without diagonal
    taxa = 10000
    out.write("%d\n" % taxa)
    for i in range(taxa):
        out.write("%-10s%s\n" % ("t%d" % i, " 0.10" * i))
elif case == "distances_nexus":  # 5,000 taxa, lower triangle with diagonal, a DISTANCES block
    taxa = 5000
    out.write("#NEXUS\nbegin taxa;\n    dimensions ntax=%d;\n    taxlabels\n" % taxa)
    out.writelines("        t%d\n" % i for i in range(taxa))
    out.write("    ;\nend;\nbegin distances;\n    format triangle=lower;\n    matrix\n")
    for i in range(taxa):
        out.write("        t%d%s 0.00\n" % (i, " 0.10" * i))
    out.write("    ;\nend;\n")
elif case == "dup_rows":  # 500,000 rows ">r\nA\n"
    out.write(">r\nA\n" * 500000)
elif case == "reads":  # 200,000 reads of 50 bp
    read = ("ACGTTGCA" * 7)[:50]
    out.writelines(">read%d\n%s\n" % (i, read) for i in range(200000))
elif case == "msf_long_name":  # one name of 100,000 characters among 20,000 rows
    names = ["n" * 100000] + ["s%d" % i for i in range(1, 20000)]
    out.write("!!NA_MULTIPLE_ALIGNMENT 1.0\n\n x.msf  MSF: 1  Type: N  Check: 0  ..\n\n")
    out.writelines(" Name: %s\n" % name for name in names)
    out.write("\n//\n\n")
    out.writelines("%s A\n" % name for name in names)
elif case == "nexus_declared":  # ntax=200000 nchar=0, an empty matrix, 200 KB in all
    out.write("#NEXUS\n[" + "padding " * 25000 + "]\n")
    out.write("begin data;\ndimensions ntax=200000 nchar=0;\nformat datatype=dna;\n")
    out.write("matrix\n;\nend;\n")
elif case == "distances_declared":  # 16,000 taxa declared in 16 KB
    text = "16000\n" + "".join("t%-9d 0.0\n" % i for i in range(2000))
    out.write(text[:16000])
out.close()
EOF
}

# The peak resident memory in KB of the command (run under the address-space cap), its exit
# status, and the first message number on its standard error ("-" when none).
peak() {
    (ulimit -v $((LIMIT_MB * 1024)) &&
        exec /usr/bin/time -f %M -o "$SCRATCH/time.txt" "$@" > /dev/null 2> "$SCRATCH/err.txt")
    local status=$? number
    # time writes "Command exited with non-zero status N" first when the command fails.
    number=$(grep -o -m1 'ERROR[0-9]*' "$SCRATCH/err.txt")
    echo "$(tail -n 1 "$SCRATCH/time.txt") $status ${number:--}"
}

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
ratio() { awk -v kb="$1" -v bytes="$2" 'BEGIN { printf "%.1f", kb * 1024 / bytes }'; }
# "yes" when every peak given after the file's size is within 50 MB + 40 x the size.
bounded() {
    awk -v bytes="$1" 'BEGIN { for (i = 2; i < ARGC; ++i)
                                   if (ARGV[i] * 1024 > 50 * 1048576 + 40 * bytes) bad = 1
                               print bad ? "no" : "yes" }' "$@"
}

# The CLUSTAL form of the 100 MB alignment, written by msakit itself.
generate_clustal() {
    [[ -s $2 ]] && return
    generate aln_100mb "$1"
    "$MSAKIT" -q convert "$1" --to clustal -o "$2" --force
}

# name|file|what|convert's output format
cases=(
    "tiny|$SOURCE/examples/globins.fasta|a small file (globins.fasta, 7 rows): the fixed cost|clustal"
    "aln_100mb|aln.a2m|5,000 x 20,000 DNA, A2M|clustal"
    "aln_clustal|aln.aln|5,000 x 20,000 DNA, CLUSTAL|a2m"
    "short_rows|short_rows.fa|10^6 short FASTA rows (>rN, A)|clustal"
    "rows_x100|rows_x100.a2m|10^6 rows x 100 columns, A2M|clustal"
    "distances|distances.dist|10,000-taxon PHYLIP distance matrix, square|nexus"
    "distances_lower|distances_lower.dist|10,000-taxon PHYLIP distance matrix, lower triangle|nexus"
    "distances_nexus|distances.nex|5,000-taxon NEXUS DISTANCES block, lower triangle|nexus"
    "dup_rows|dup_rows.fa|500,000 short FASTA rows, one name (>r, A)|clustal"
    "reads|reads.fa|200,000 reads of 50 bp|clustal"
    "msf_long_name|long_name.msf|MSF, one 100 KB name among 20,000 rows|clustal"
    "nexus_declared|declared.nex|NEXUS ntax=200000 nchar=0, empty matrix (200 KB)|clustal"
    "distances_declared|declared.dist|PHYLIP distances declaring 16,000 taxa in 16 KB|nexus"
)

echo "| input | file | load peak | load / file | info peak | info / file | convert peak | convert / file | within 50 MB + 40x | result |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---|---|"
for entry in "${cases[@]}"; do
    IFS='|' read -r name file what target <<< "$entry"
    [[ $file == /* ]] || file=$SCRATCH/$file
    case $name in
        tiny) ;;
        aln_clustal) generate_clustal "$SCRATCH/aln.a2m" "$file" ;;
        *) generate "$name" "$file" ;;
    esac
    bytes=$(stat -c %s "$file")
    read -r load_kb load_status load_number <<< "$(peak "$LOAD" "$file")"
    read -r info_kb info_status info_number <<< "$(peak "$MSAKIT" info -q "$file")"
    read -r convert_kb _ _ <<< "$(peak "$MSAKIT" -q convert "$file" --to "$target" -o /dev/null)"
    result=loaded
    [[ $load_status -ne 0 ]] && result="refused $load_number"
    [[ $info_status -ne 0 && $load_status -eq 0 ]] && result="loaded; info failed $info_number"
    size=$(awk -v b="$bytes" 'BEGIN { if (b < 1048576) printf "%.1f KB", b / 1024;
                                      else printf "%.1f MB", b / 1048576 }')
    echo "| $what | $size | $(mb "$load_kb") MB | $(ratio "$load_kb" "$bytes") |" \
         "$(mb "$info_kb") MB | $(ratio "$info_kb" "$bytes") |" \
         "$(mb "$convert_kb") MB | $(ratio "$convert_kb" "$bytes") |" \
         "$(bounded "$bytes" "$load_kb" "$info_kb" "$convert_kb") | $result |"
done

# Every other command on the 100 MB A2M alignment (merge on its two halves, combine on its
# first half and the whole, joined on their first row), against the size of what it reads.
# A command that makes a larger alignment (widen, combine) needs at least that result's size.
"$PYTHON" - "$SCRATCH/aln.a2m" "$SCRATCH/half1.a2m" "$SCRATCH/half2.a2m" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
middle = data.index(b"\n>", len(data) // 2) + 1
open(sys.argv[2], "wb").write(data[:middle])
open(sys.argv[3], "wb").write(data[middle:])
EOF
aln=$SCRATCH/aln.a2m
half1=$SCRATCH/half1.a2m
half2=$SCRATCH/half2.a2m
# what|inputs read|command arguments (no blanks inside an argument)
commands=(
    "convert to CLUSTAL|$aln|convert $aln --to clustal -o /dev/null"
    "info|$aln|info $aln"
    "checksum|$aln|checksum $aln"
    "clean|$aln|clean $aln --to a2m -o /dev/null --force"
    "merge (two halves)|$half1 $half2|merge $half1 $half2 --to a2m -o /dev/null --force"
    "combine (half and whole)|$half1 $aln|combine $half1 seq0000000 $aln seq0000000 --to a2m -o /dev/null --force"
    "widen --factor 1|$aln|widen $aln --factor 1 --to a2m -o /dev/null --force"
    "widen --factor 2|$aln|widen $aln --factor 2 --to a2m -o /dev/null --force"
)
echo
echo "| command | input | peak | peak / input |"
echo "|---|---:|---:|---:|"
for entry in "${commands[@]}"; do
    IFS='|' read -r what inputs arguments <<< "$entry"
    read -r -a input_files <<< "$inputs"
    read -r -a argument_words <<< "$arguments"
    bytes=$(stat -c %s "${input_files[@]}" | awk '{ total += $1 } END { print total }')
    read -r kb _ _ <<< "$(peak "$MSAKIT" -q "${argument_words[@]}")"
    echo "| $what | $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }') |" \
         "$(mb "$kb") MB | $(ratio "$kb" "$bytes") |"
done
