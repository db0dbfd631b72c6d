#!/usr/bin/env bash
# Builds and runs the benchmarks, one after another; each prints its
# figures (ratios measured in one run) last. BUILD_DIR overrides the build
# folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$root/build}"

benchmarks=(
  restructure_bench  # adding a field at 1,000,000 vs 1,000 rows; a full copy vs INSERT ... SELECT
  chain_bench        # the whole 4.00 -> 4.45 press vs the same changes as a sqlite3 script
  net_bench          # TCP/IP vs single-user: table work and the whole press
)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target "${benchmarks[@]}"
for bench in "${benchmarks[@]}"; do
  echo "== $bench"
  "$build/bench/$bench"
done
