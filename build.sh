#!/usr/bin/env bash
# ./build.sh demo | test | bench
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 4)

install_deps() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < deps/debian-packages.txt
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# configure <dir> [cmake args...]
configure() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}

build() { cmake --build "$1" -j "$jobs"; }

# run_ctest <dir> [ctest args...]: the tests get a fresh TMPDIR of their own
# and must leave it empty; it is removed after the run either way.
run_ctest() {
  local dir=$1; shift
  local tmp status=0 left
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/qvtests.XXXXXX")
  (cd "$dir" && TMPDIR="$tmp" ctest --output-on-failure -j "$jobs" "$@") || status=$?
  left=$(ls -A1p "$tmp" 2>&1 || true)
  rm -rf "$tmp"
  if [[ -n "$left" ]]; then
    echo "error: the tests in $dir left these in their temporary folder (TMPDIR):" >&2
    sed 's/^/  /' <<< "$left" >&2
    return 1
  fi
  return $status
}

cmd_test() {
  install_deps
  mkdir -p build
  echo "== default configuration"
  configure build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build build/default
  run_ctest build/default
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address
  build build/asan
  ASAN_OPTIONS=detect_leaks=1:max_malloc_fill_size=1048576 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build/asan
  echo "== ThreadSanitizer (threaded tests)"
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread
  build build/tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L threaded
  echo "== clang++ -stdlib=libc++ (the device's compiler and library)"
  CC=clang CXX=clang++ configure build/libcxx -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_LIBCXX=ON
  build build/libcxx
  run_ctest build/libcxx
  echo "all test configurations passed"
}

cmd_demo() {
  install_deps
  mkdir -p build
  configure build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build build/default
  # Nothing is removed here: qvhost empties each out/<scenario>/ it made and
  # refuses one it did not make that holds anything.
  mkdir -p out
  local status=0
  shopt -s nullglob
  for scenario in scenarios/*.json; do
    LD_LIBRARY_PATH="$top/build/default/external-libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      build/default/host/qvhost/qvhost --log-level "${QV_DEMO_LOG_LEVEL:-6}" --deliverables build/default/deliverables --out out "$scenario" || status=1
  done
  echo "outputs under out/"
  return $status
}

cmd_bench() {
  install_deps
  mkdir -p build
  configure build/release -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON
  build build/release
  for b in build/release/bench/bench_*; do
    [[ -x "$b" ]] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
  done
}

case "${1:-}" in
  test) cmd_test ;;
  demo) cmd_demo ;;
  bench) cmd_bench ;;
  *) echo "usage: ./build.sh demo|test|bench"; exit 2 ;;
esac
