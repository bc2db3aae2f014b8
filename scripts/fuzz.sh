#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan, in build-fuzz) when needed and runs each for
# SECONDS (default 600) on a scratch copy of its seed corpus, with its dictionary. Prints per target
# the executions, the coverage (cov: edges, ft: features) and the findings (crash, leak, timeout
# and out-of-memory files); exits non-zero when anything was found.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 60 fuzz_update_plan
#
# PILO_BUILD_LOCK=<file>: every build and every run holds this lock (flock), so that they never
# compete with another compile on a shared machine. PILO_FUZZ_WORK=<folder>: where the work
# corpora and findings go (default: a new temporary folder, kept for inspection).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true

locked=()
if [ -n "${PILO_BUILD_LOCK:-}" ]; then locked=(flock "$PILO_BUILD_LOCK"); fi

build="build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  "${locked[@]}" env CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja \
    -DPILO_FUZZ=ON -DPILO_TESTS=OFF -DPILO_BENCH=OFF
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
"${locked[@]}" cmake --build "$build" --target "${targets[@]}"

# Which dictionary a target's input speaks; none for binary inputs.
dictionary() {
  case "$1" in
    fuzz_info_plist) echo fuzz/dict/plist.dict ;;
    fuzz_settings_store) echo fuzz/dict/ini.dict ;;
    fuzz_server_config) echo fuzz/dict/toml.dict ;;
    fuzz_xsettings | fuzz_portal_answers | fuzz_suite_peer_file) ;;
    *) echo fuzz/dict/json.dict ;;
  esac
}

work=${PILO_FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/pilo-fuzz.XXXXXX")}
mkdir -p "$work"
# UBSan's reports count as findings too.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

found=0
summary=()
for target in "${targets[@]}"; do
  corpus=$work/$target/corpus
  findings=$work/$target/findings
  rm -rf "${work:?}/$target"
  mkdir -p "$corpus" "$findings"
  if [ -d "fuzz/corpus/$target" ]; then cp "fuzz/corpus/$target"/* "$corpus"/; fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  dict=$(dictionary "$target")
  if [ -n "$dict" ]; then options+=(-dict="$dict"); fi
  log=$work/$target/log.txt
  echo "== $target: ${seconds}s, log in $log"
  status=0
  "${locked[@]}" "$build/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/')
  files=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | sort)
  count=$(printf '%s' "$files" | grep -c . || true)
  if [ "$count" -gt 0 ] || [ "$status" -ne 0 ]; then found=1; fi
  line=$(printf '%-34s executions %-10s %-20s findings %s (exit %s)' "$target" \
    "${executions:-?}" "${coverage:-cov ? ft ?}" "$count" "$status")
  summary+=("$line")
  echo "$line"
  if [ -n "$files" ]; then
    while IFS= read -r file; do echo "    $file"; done <<<"$files"
  fi
done

echo
echo "Summary (work corpora and findings in $work):"
printf '%s\n' "${summary[@]}"
exit "$found"
