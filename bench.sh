#!/usr/bin/env bash
# Builds and runs the benchmarks, one after another; each prints its
# figures last. BUILD_DIR overrides the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$root/build}"

benchmarks=(
  restructure_bench
)

"$root/scripts/build.sh" --target "${benchmarks[@]}"
for bench in "${benchmarks[@]}"; do
  echo "== $bench"
  "$build/bench/$bench"
done

# The whole upgrade from 4.00 to 4.45 against the same changes as an SQL
# script run by the sqlite3 shell.
"$root/scripts/build.sh" --target chain_bench
echo "== chain_bench"
"$build/bench/chain_bench"

# The TCP/IP protocol against the single-user one: table work and the whole
# press, the same work in one run.
"$root/scripts/build.sh" --target net_bench
echo "== net_bench"
"$build/bench/net_bench"
