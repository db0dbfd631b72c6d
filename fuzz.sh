#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address, undefined and
# leak sanitizers, and runs each for SECONDS. See --help.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
all_targets=(dictionary config values rpc)

usage() {
  cat <<USAGE
Usage: ./fuzz.sh SECONDS [TARGET...]

Builds the fuzz targets into build-fuzz/ (clang, -fsanitize=fuzzer,address,undefined)
and runs each TARGET for SECONDS with leak detection on. Targets (all by default):
  dictionary  the dictionary stream decoder; a decoded stream re-encodes to itself
  config      the INI reader and zelvan-server.ini (LoadServerConfig, CheckServerConfig)
  values      wire rows and values (wire_convert, DecodeRow) and the engine's value rules
  rpc         zelvan-server's request handlers, in-process, on a scratch database

Each target starts from its seeds in fuzz/corpus/TARGET/ and keeps what it finds in
build-fuzz/corpus/TARGET/. Exits non-zero when a target crashes, leaks, breaks a
checked property or trips a sanitizer: it names the target and the reproducer
(build-fuzz/artifacts/TARGET/), which runs again with
  build-fuzz/fuzz/fuzz_TARGET REPRODUCER
A fixed reproducer belongs in fuzz/corpus/TARGET/. Installs the compiler and the
sanitizer runtimes first when missing (scripts/setup.sh).
USAGE
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  '') usage >&2; exit 2 ;;
esac
seconds="$1"
shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: SECONDS must be a whole number above 0, not \"$seconds\"" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target \"$t\" (${all_targets[*]})" >&2; exit 2; }
done

"$root/scripts/setup.sh"

build="$root/build-fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DZELVAN_BUILD_FUZZ=ON -DZELVAN_BUILD_TESTS=OFF -DZELVAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The targets' scratch files; in memory where possible.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="${TMPDIR:-/tmp}"
ZELVAN_FUZZ_SCRATCH="$(mktemp -d "$shm/zelvan-fuzz.XXXXXX")"
export ZELVAN_FUZZ_SCRATCH
trap 'rm -rf "$ZELVAN_FUZZ_SCRATCH"' EXIT

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
failed=()
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" artifacts="$build/artifacts/$t/" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $t: ${seconds} s"
  status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -detect_leaks=1 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$root/fuzz/corpus/$t" \
    >"$log" 2>&1 || status=$?
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
  execs="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' <<<"$done_line")"
  if [ "$status" -ne 0 ] || grep -qE '^(==[0-9]+==)?ERROR: |runtime error:' "$log"; then
    reproducer="$(grep -oE "Test unit written to [^ ]+" "$log" | tail -n 1 | sed 's/Test unit written to //' || true)"
    tail -n 40 "$log"
    echo "FAILED: $t (exit $status); reproducer: ${reproducer:-none written}; log: $log"
    failed+=("$t")
  else
    summary+=("$(printf '%-10s %6s exec/s  coverage %s' "$t" "${execs:-?}" "${cov:-?}")")
  fi
done
echo
for line in "${summary[@]}"; do echo "ok   $line"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (reproducers in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} target(s) clean after ${seconds} s each"
