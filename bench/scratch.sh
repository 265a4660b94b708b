# Sourced by the benchmark scripts: scratch_folder NAME [GIVEN] sets SCRATCH to GIVEN (made when
# absent, and kept), or to a fresh folder msakit-NAME.XXXXXX under TMPDIR removed on exit.
scratch_folder() {
    if [[ $# -ge 2 ]]; then
        SCRATCH=$2
        mkdir -p "$SCRATCH"
    else
        SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/msakit-$1.XXXXXX")
        trap 'rm -rf "$SCRATCH"' EXIT
    fi
}
