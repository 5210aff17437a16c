#!/usr/bin/env bash
# tessarel-cli in a pipeline: CPU time of one call over 3,000 lines of
# standard input, wireless and wired, and of the start-up alone.
#
#   bench/cli-pipeline.sh [BUILD_DIR]
#
# Optional side-by-side peers, each built outside this repository (the
# script never builds or fetches them); set the variables to run them over the
# same inputs:
#   PEER_WMBUS_CMD   a command that reads one telegram (hexadecimal) per line
#                    on standard input and decodes each, e.g. a wireless
#                    reader's streaming mode
#   PEER_WIRED_CMD   a command run once per wired frame file as
#                    "$PEER_WIRED_CMD FILE" (parse and normalised XML)
# Needs perf (linux-perf); figures are task-clock medians of 5 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/tessarel-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

lines=3000
# Wireless: every test vector as a Telit module forwards it (the telegram, a
# status byte and the signal level), repeated to 3,000 lines.
tail -n +2 tests/fixtures/wmbus/telegrams.tsv | cut -f2 | sed 's/$/0046/' > "$work/one.txt"
: > "$work/wireless.txt"
while [ "$(wc -l < "$work/wireless.txt")" -lt $lines ]; do cat "$work/one.txt" >> "$work/wireless.txt"; done
head -n $lines "$work/wireless.txt" > "$work/w.txt"
# Wired: every long frame of the test frames, one readout a line, repeated.
for f in tests/fixtures/mbus-frames/*.hex; do tr -d ' \r\n' < "$f"; echo; done | grep -i '^68' > "$work/frames.txt"
: > "$work/wired.txt"
while [ "$(wc -l < "$work/wired.txt")" -lt $lines ]; do cat "$work/frames.txt" >> "$work/wired.txt"; done
head -n $lines "$work/wired.txt" > "$work/f.txt"

cpu_ms() { # median task-clock in ms of a command line run through sh
    perf stat -r 5 -x, -e task-clock sh -c "$1" 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1}'
}
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.0f", n / (ms / 1000) }'; }

shell_ms=$(cpu_ms "true")
w_ms=$(cpu_ms "$cli decode --wireless --stdin < $work/w.txt")
f_ms=$(cpu_ms "$cli decode --stdin --jsonl < $work/f.txt")
v_ms=$(cpu_ms "$cli --version")
printf 'decode --wireless --stdin  %5d lines  %8.1f ms CPU  %8s telegrams per CPU second\n' $lines "$w_ms" "$(rate $lines "$w_ms")"
printf 'decode --stdin --jsonl     %5d lines  %8.1f ms CPU  %8s frames per CPU second\n' $lines "$f_ms" "$(rate $lines "$f_ms")"
printf 'tessarel-cli --version                   %8.2f ms CPU (the shell around it: %.2f ms)\n' "$v_ms" "$shell_ms"

if [ -n "${PEER_WMBUS_CMD:-}" ]; then
    cut -c1- "$work/w.txt" | sed 's/0046$//' > "$work/peer-w.txt"
    p_ms=$(cpu_ms "$PEER_WMBUS_CMD < $work/peer-w.txt")
    printf 'peer wireless reader       %5d lines  %8.1f ms CPU  %8s telegrams per CPU second\n' $lines "$p_ms" "$(rate $lines "$p_ms")"
fi
if [ -n "${PEER_WIRED_CMD:-}" ]; then
    n=$(ls tests/fixtures/mbus-frames/*.hex | wc -l)
    p_ms=$(cpu_ms "for f in tests/fixtures/mbus-frames/*.hex; do $PEER_WIRED_CMD \$f; done")
    printf 'peer wired parser          %5d files  %8.1f ms CPU  %8s frames per CPU second\n' "$n" "$p_ms" "$(rate "$n" "$p_ms")"
fi
