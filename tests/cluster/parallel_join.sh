#!/usr/bin/env bash
# The recipe of docs/cluster.md run as it is written, its marked blocks taken from the page, with
# only the archive's folder and the machines changed: a list cut into 16 parts measured by GNU
# parallel on this machine, one part killed part-way (as by a lost node), `--join` finding its
# pictures missing, the part resumed with --resume-failed, and the joined table byte for byte the
# table of one run over the whole list. Then the Slurm task's script for one part.
#
#   parallel_join.sh MEROVAC_CLI SAMPLES_DIR
#
# Exits 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
cli=$(realpath "$1") samples=$(realpath "$2")
page=$(dirname "$(realpath "$0")")/../../docs/cluster.md

command -v parallel >/dev/null || { echo "parallel_join: skipped, no GNU parallel (apt-get install parallel)"; exit 77; }
fail() { echo "parallel_join: $*"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/merovac-parallel-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work/home
mkdir -p "$HOME/.parallel" bin archive
touch "$HOME/.parallel/will-cite"

# The page's block after the line "<!-- checked: NAME -->".
block() {
  awk -v mark="<!-- checked: $1 -->" '
    $0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$page"
}
for name in split parallel join slurm; do
  [ -n "$(block "$name")" ] || fail "no block '$name' in docs/cluster.md"
done

# An archive of 640 pictures (the samples under other names, each extension the program reads
# in some letter case, some pictures refused), a hidden file and a file that is no picture.
extensions=(bmp BMP png jpg JPEG tif Tiff tiff)
n=0
for copy in $(seq -w 1 80); do
  for f in "$samples"/*.bmp; do
    ln "$f" "archive/${copy}_$(basename "$f" .bmp).${extensions[n++ % ${#extensions[@]}]}"
  done
done
cp "$samples/fibre_png.png" archive/.hidden.png
echo "not a picture" > archive/notes.txt

# The program as the nodes have it. The first run of part 007 is on a node of one processor that
# is lost once the part's table holds rows: run by bits until its table is being written, then
# stopped for longer than the 2 seconds after which the table is put in place and let go on for a
# row or two, until it is, and killed.
cat > bin/merovac-cli <<EOF
#!/usr/bin/env bash
if [[ " \$* " == *" parts/list.007.txt "* ]] && mkdir "$work/killed" 2>/dev/null; then
  taskset -c 0 "$cli" "\$@" & pid=\$!
  kill -STOP \$pid
  shopt -s nullglob
  # Let go on a few milliseconds at a time until the condition holds, stopped in between: on a
  # busy machine too, it cannot measure the rest of its part meanwhile.
  step_until() { until "\$@"; do kill -CONT \$pid; sleep 0.005; kill -STOP \$pid; done; }
  writing() { local files=(parts/.list.007.csv~*); [ \${#files[@]} -gt 0 ]; }
  step_until writing
  # Stopped for longer than the table's 2 seconds, then a row or two measured, until a row puts
  # the table in place (the 2 seconds may start only with the first row).
  until [ -e parts/list.007.csv ]; do
    sleep 2.2
    for (( step = 0; step < 3; ++step )); do
      kill -CONT \$pid; sleep 0.005; kill -STOP \$pid
      [ -e parts/list.007.csv ] && break
    done
  done
  kill -KILL \$pid
  wait \$pid
  exit
fi
exec "$cli" "\$@"
EOF
chmod +x bin/merovac-cli
export PATH=$work/bin:$PATH

recipe() { block "$1" | sed -e "s|^archive=.*|archive=$work/archive|" -e 's|^nodes=.*|nodes=:|'; }

bash -e -o pipefail <(recipe split)
[ "$(wc -l < list.txt)" -eq 640 ] || fail "the list has $(wc -l < list.txt) names, not 640"
[ "$(ls parts/list.*.txt | wc -l)" -eq 16 ] || fail "not 16 parts: $(ls parts)"
[ -e parts/list.015.txt ] || fail "the parts are not numbered 000 to 015"
# The list holds what the program reads in a folder.
"$cli" --quiet --csv - "$work/archive" | tail -n +2 | cut -d, -f1 | LC_ALL=C sort > folder.txt || [ $? -eq 1 ]
cmp folder.txt list.txt || fail "the find differs from the folder's pictures"

"$cli" --quiet --files-from list.txt --csv one.csv > /dev/null || [ $? -eq 1 ] || fail "one run failed"

# The first round: part 007 is killed, the others are done.
set +e
bash <(recipe parallel) > /dev/null 2>&1
first=$?
set -e
[ "$first" -eq 1 ] || fail "parallel exited $first after one part was killed, not 1"
[ -d killed ] || fail "part 007 was not run"
kept=$(($(wc -l < parts/list.007.csv) - 1))
listed=$(wc -l < parts/list.007.txt)
[ "$kept" -gt 0 ] && [ "$kept" -lt "$listed" ] || fail "part 007 kept $kept of its $listed rows when killed"

# The completeness check finds the killed part's missing pictures.
set +e
bash <(recipe join) 2> join.err
joined=$?
set -e
[ "$joined" -eq 1 ] || fail "--join exited $joined with part 007 cut short, not 1"
[ "$(grep -c ': in no part$' join.err)" -eq $((listed - kept)) ] ||
  fail "--join named $(grep -c ': in no part$' join.err) missing pictures, not $((listed - kept))"
grep -q "$(tail -n 1 parts/list.007.txt): in no part" join.err || fail "--join did not name part 007's last picture"

# The second round runs part 007 alone, which keeps its rows and measures the rest.
bash <(recipe parallel) > /dev/null || fail "the resumed round failed"
[ "$(grep -c 'parts/list\.007\.txt' parts/joblog)" -eq 2 ] || fail "part 007 did not run twice"
[ "$(tail -n +2 parts/joblog | wc -l)" -eq 17 ] || fail "the resumed round ran other parts again"
bash <(recipe join) || fail "--join failed after the resumed round"
cmp widths.csv one.csv || fail "the joined parts differ from one run's table"

# The Slurm task for part 003: refused pictures are no failure of the task.
block slurm > measure.sh
rm parts/list.003.csv
SLURM_ARRAY_TASK_ID=3 SLURM_CPUS_PER_TASK=2 bash measure.sh > /dev/null || fail "the Slurm task failed"
grep -q ',refused,' parts/list.003.csv || fail "part 003 has no refused picture"
bash <(recipe join) > /dev/null && cmp widths.csv one.csv || fail "the join after the Slurm task differs"

# NUL-separated names.
tr '\n' '\0' < list.txt | { "$cli" --quiet --null --files-from - --csv - > null.csv || [ $? -eq 1 ]; }
cmp null.csv one.csv || fail "the NUL-separated list differs"
echo "parallel_join: 16 parts of 640 pictures, part 007 killed after $kept of $listed rows and" \
  "resumed, joined equal to one run's table; the Slurm task and a NUL-separated list too"
