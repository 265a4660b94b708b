#!/usr/bin/env bash
# Remakes the checked-in outputs of the slow producers (PRANK, T-Coffee) from two small
# invented families, and each folder's README.tsv (file, kind for our readers, Biopython's
# format, the producer's option, how it was made). Run from anywhere; needs prank, t_coffee
# and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Seeded families: related sequences from one random ancestor, with changes, insertions and
# deletions; DNA with names alike in their first 15 characters, protein with punctuation.
python3 - <<'PY'
import random
def family(path, seed, alphabet, length, names):
    r = random.Random(seed)
    ancestor = [r.choice(alphabet) for _ in range(length)]
    with open(path, "w") as out:
        for name in names:
            s = list(ancestor)
            for _ in range(length // 8):
                s[r.randrange(len(s))] = r.choice(alphabet)
            for _ in range(2):
                at, size = r.randrange(len(s) - 5), 1 + r.randrange(4)
                if r.random() < 0.5:
                    del s[at:at + size]
                else:
                    s[at:at] = [r.choice(alphabet) for _ in range(size)]
            text = "".join(s)
            out.write(">%s\n%s\n" % (name, "\n".join(text[i:i + 60] for i in range(0, len(text), 60))))
family("bacillus.fa", 505, "ACGT", 120,
       ["Bacillus_subtilis_%s%d" % (c, n) for c in "ABC" for n in (1, 2, 3)])
family("punct.fa", 606, "ACDEFGHIKLMNPQRSTVWY", 90,
       ["sp|P69905|HBA_HUMAN", "E.coli_K-12", "seq-5.1/a", "Homo_sapiens_1", "x.y_z"])
PY

prank_version=$(prank 2>&1 | sed -n 's/^prank v\.\([0-9]*\).*/\1/p' | head -n 1)
tcoffee_version=$(t_coffee -version 2>&1 | sed -n 's/.*Version_\([0-9.]*\).*/\1/p' | head -n 1)

mkdir -p "$here/prank" "$here/tcoffee"
printf 'file\tkind\tbiopython_format\tformat\tmade_by\n' > "$here/prank/README.tsv"
printf 'file\tkind\tbiopython_format\tformat\tmade_by\n' > "$here/tcoffee/README.tsv"
for family in bacillus punct; do
  for entry in fasta:a2m:fasta:fas phylipi:phylip:phylip:phy phylips:phylip:phylip-sequential:phy \
              nexus:nexus:nexus:nex; do
    IFS=: read -r format kind biopython extension <<< "$entry"
    prank -d="$family.fa" -o="$family.$format" -f="$format" -quiet > /dev/null
    cp "$family.$format.best.$extension" "$here/prank/$family.$format"
    printf '%s\t%s\t%s\t%s\t%s\n' "$family.$format" "$kind" "$biopython" "-f=$format" \
      "PRANK v.$prank_version: prank -d=$family.fa -o=$family.$format -f=$format -quiet" \
      >> "$here/prank/README.tsv"
  done
  HOME_4_TCOFFEE="$work/tcoffee-home" t_coffee "$family.fa" -method=slow_pair,lalign_id_pair \
    -output=clustalw_aln,fasta_aln,phylip,msf_aln -run_name="$family" -quiet > /dev/null 2>&1
  for entry in clustalw_aln:clustal:clustal fasta_aln:a2m:fasta \
              phylip:phylip:phylip msf_aln:msf:msf; do
    IFS=: read -r format kind biopython <<< "$entry"
    cp "$family.$format" "$here/tcoffee/$family.$format"
    printf '%s\t%s\t%s\t%s\t%s\n' "$family.$format" "$kind" "$biopython" "-output=$format" \
      "T-Coffee $tcoffee_version: t_coffee $family.fa -method=slow_pair,lalign_id_pair -output=clustalw_aln,fasta_aln,phylip,msf_aln -run_name=$family" \
      >> "$here/tcoffee/README.tsv"
  done
done
