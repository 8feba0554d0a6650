# Sourced by ./test and ./test-windows.
# ctest with its counts kept: ctest_tallied ARGS... runs ctest ARGS and, where CORVANA_TALLY
# names a file, adds to it one line "TESTS FAILED" from ctest's summary (a run that ends
# without one counts as one failure), for the figure ./test --stress prints at the end.
ctest_tallied() {
  local log status=0 counts
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || status=$?
  if [ -n "${CORVANA_TALLY:-}" ]; then
    counts=$(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1/p' "$log" | tail -1)
    if [ -z "$counts" ]; then
      grep -q 'No tests were found' "$log" && counts="0 0" || counts="0 1"
    fi
    echo "$counts" >>"$CORVANA_TALLY"
  fi
  rm -f "$log"
  return $status
}
