#!/usr/bin/env bash
# Builds and runs the benchmarks, one after another; each prints its
# figures last (medians of rounds of whole processes, the load beside
# them), its goal beside each figure that has one; goals gathered at the end.
#
#   ./bench.sh          sizes that finish in a few minutes
#   ./bench.sh --full   the sizes the goals are set for (much longer)
#
# BUILD_DIR overrides the build folder; BENCH_DIR is where each benchmark
# makes its own work folder (default: the temporary folder). A benchmark
# removes only the folder it made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$root/build}"
work="${BENCH_DIR:-}"

case "${1:-}" in
  "") full=0 ;;
  --full) full=1 ;;
  -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "bench.sh: unknown option: $1 (--full or --help)" >&2; exit 2 ;;
esac

# name and arguments; the folder is added last.
if [ "$full" = 1 ]; then
  runs=(
    "restructure_bench 1000000"  # adding a field at 1,000,000 vs 1,000 rows; a full copy vs INSERT ... SELECT
    "chain_bench 200000"         # the whole 4.00 -> 4.45 press vs the chain's declared changes as a sqlite3 script
    "chain_bench 1000000"
    "net_bench 100000 100000 --side-by-side-rows 50000" # TCP/IP vs single-user; four presses at once vs one
    "press_copies_bench 1000000" # the press with its check and backup vs alone; a rehearsal vs the press
    "inflight_bench 8"           # zelvan-server's peak memory under 8 concurrent maximal inserts
    "pg_chain_bench 1000000"     # the press on PostgreSQL vs a psql script, and vs the press on SQLite
    "integrity_bench 200000 --rounds 5" # the press vs the same press with its integrity check switched off
    "fleet_bench 20000"          # zelvan-fleet's press of twelve stores vs the same presses one after another
  )
else
  runs=(
    "restructure_bench 1000000"
    "chain_bench 100000"
    "net_bench 100000 100000"
    "press_copies_bench 100000"
    "inflight_bench 8"
    "pg_chain_bench 100000"
    "integrity_bench 200000"
    "fleet_bench 2000"
  )
fi

names=()
for run in "${runs[@]}"; do names+=("${run%% *}"); done
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target "${names[@]}"

goals=()
status=0
for run in "${runs[@]}"; do
  read -r -a args <<< "$run"
  echo "== ${args[*]}"
  output="$("$build/bench/${args[0]}" "${args[@]:1}" ${work:+"$work"})" || status=1
  echo "$output"
  while IFS= read -r line; do goals+=("${args[0]}: $line"); done < <(grep 'goal' <<< "$output" || true)
done

echo
echo "== figures with a goal"
printf '%s\n' "${goals[@]}"
[ "$full" = 1 ] || echo "(smaller sizes than the goals are set for: chain_bench's at 200000 and 1000000 rows, press_copies_bench's and pg_chain_bench's at 1000000, four presses at once at 50000 each, fleet_bench's stores at 20000: ./bench.sh --full)"
exit "$status"
