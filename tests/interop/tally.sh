#!/usr/bin/env bash
# Adds up the interop tally: runs the producer matrix, the slow tools' fixtures and the
# external files (tests_interop of the build folder given, default ./build) and prints, per
# producer and format, how many files loaded exactly, were refused, loaded wrong, or were
# refused by Biopython; then the line to quote. The tests' own pass/fail is not changed.
#   tests/interop/tally.sh [BUILD_DIR]
set -uo pipefail
build=${1:-build}
"$build/bin/tests_interop" --gtest_filter='Producers.*:SlowTools/*:Interop.EveryExternal*' |
  awk -F'\t' '
    $1 == "tally" {
      key = $2 "\t" $3
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      count[key, $4]++
      total[$4]++
      files++
    }
    END {
      split("exact refused wrong broken-refused broken-loaded biopython-refused both-refused crashed", o, " ")
      printf "%-12s %-30s", "producer", "format"
      for (i = 1; i <= 8; i++) printf " %s", o[i]
      printf "\n"
      for (k = 1; k <= n; k++) {
        split(order[k], p, "\t")
        printf "%-12s %-30s", p[1], p[2]
        for (i = 1; i <= 8; i++) printf " %*d", length(o[i]), count[order[k], o[i]]
        printf "\n"
      }
      readable = total["exact"] + total["refused"] + total["wrong"]
      printf "\n%d files judged. %d of %d files that Biopython reads load exactly (%.1f %%); ",
             files, total["exact"], readable, readable ? 100 * total["exact"] / readable : 0
      printf "refused %d, loaded wrong %d; broken and refused %d, broken and loaded %d; ",
             total["refused"], total["wrong"], total["broken-refused"], total["broken-loaded"]
      printf "Biopython refused %d (msakit also refused %d); crashed %d\n",
             total["biopython-refused"] + total["both-refused"], total["both-refused"], total["crashed"]
    }'
