#!/usr/bin/env bash
# Runs every scenario of a folder through qvhost, as the demo does; fails on
# a non-zero exit or on any sanitizer report in a run's output.
# usage: run_scenarios.sh QVHOST DELIVERABLES SCENARIO_DIR OUT_DIR
set -u
qvhost=$1 deliverables=$2 scenarios=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
status=0
for scenario in "$scenarios"/*.json; do
  log="$out/$(basename "$scenario" .json).log"
  "$qvhost" --log-level 6 --deliverables "$deliverables" --out "$out" "$scenario" >"$log" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ] || grep -qE "Sanitizer|runtime error:" "$log"; then
    echo "== $scenario: exit $rc"
    cat "$log"
    status=1
  fi
done
exit $status
