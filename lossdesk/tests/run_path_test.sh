#!/usr/bin/env bash
# Lossdesk started the way scripts/run starts it (through scripts/launch, on the shipped sample)
# on the X display this runs under (the ctest entry runs it with xvfb-run): its window appears
# with the file's name in its title once its log says the file's fibre tests are shown, nothing
# is written to standard error, and the process is ended by its pid. Arguments: the source folder
# and the build folder.
set -euo pipefail
source_dir=$1
build_dir=$2
home=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$home"
}
trap cleanup EXIT
# A new user: empty settings and data folders, the event log in a file of this test's own.
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime
export OLTS_EVENTLOG_FILE=$home/events.log OLTS_BUILD_DIR=$build_dir
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

"$source_dir/scripts/launch" lossdesk "$build_dir/share/olts/samples/Sample Cable.olts" \
  >"$home/stdout" 2>"$home/stderr" &
pid=$!

title='"HLT-640 Result Viewer (Sample Cable.olts)"'
opened='Opened .*/Sample Cable\.olts: [1-9][0-9]* fiber tests shown'
found=
for _ in $(seq 1 600); do
  if grep -qE -- "$opened" "$OLTS_EVENTLOG_FILE" 2>/dev/null && xwininfo -root -tree | grep -qF "$title"; then
    found=yes
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done

status=0
if [ -z "$found" ]; then
  echo "FAIL: no window titled $title appeared with the sample shown (a log line like '$opened')" >&2
  status=1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: lossdesk ended by itself" >&2
  status=1
else
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
fi
if [ -s "$home/stderr" ]; then
  echo "FAIL: lossdesk wrote to standard error:" >&2
  cat "$home/stderr" >&2
  status=1
fi
if [ -f "$OLTS_EVENTLOG_FILE" ] && grep -q ' ERROR ' "$OLTS_EVENTLOG_FILE"; then
  echo "FAIL: lossdesk logged an error:" >&2
  grep ' ERROR ' "$OLTS_EVENTLOG_FILE" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "lossdesk showed $title and was ended by its pid"
exit "$status"
