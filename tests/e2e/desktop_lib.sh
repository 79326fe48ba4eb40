# Shared by the shell end-to-end scripts: result counting, waiting, the fake
# cloud service and the program started with onboarding done. Source it with
# `. desktop_lib.sh` inside tests/with-desktop; it sets $work, $data, $app.
work=$(mktemp -d /tmp/sv-e2e.XXXXXX)
passed=0 failed=0
pids=""

cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

check() {  # check NAME CONDITION-TEXT: counts a result
  if [ "$2" = ok ]; then passed=$((passed + 1)); echo "ok: $1"; else failed=$((failed + 1)); echo "FAILED: $1: $2"; fi
}

# Polls COMMAND every 0.1 s for at most SECONDS; true once it succeeds.
wait_for() {
  limit=$(( $1 * 10 )); shift
  i=0
  while [ $i -lt $limit ]; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  return 1
}

# The visible window of the program that is WIDTHxHEIGHT, as "X,Y" (with
# a third argument, its id).
window_at() {  # window_at WIDTH HEIGHT [id]
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    g=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$g"
    if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then
      if [ $# -gt 2 ]; then echo "$w"; else echo "$X,$Y"; fi
      return 0
    fi
  done
  return 1
}
popup_geometry() { window_at 400 252; }
popup_shown() { popup_geometry >/dev/null; }
popup_hidden() { ! popup_geometry >/dev/null; }

# The history row of a finished translation of a text matching PATTERN (a
# LIKE pattern); the fake service answers "[translate → LANG] " and the
# text's words.
translated() {
  sqlite3 "$data/history.sqlite3" \
    "select output from history where task = 'translate' and input like '$1' order by id desc limit 1;" 2>/dev/null |
    grep -q '^\[translate → '
}

user_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i
  wait_for 5 sh -c "[ \"\$(xclip -selection clipboard -o)\" = '$1' ]"
}

# The fake cloud service, then the program with SETTINGS (JSON) as its
# settings file; returns once the program has a window.
start_program() {  # start_program BINARY FAKE_CLOUD SETTINGS-JSON
  data="${XDG_DATA_HOME:?}/com.sorvane.app"
  mkdir -p "$data" && chmod 700 "$data"
  printf '%s\n' "$3" >"$data/settings.json"
  "$2" --gap-ms 20 >"$work/cloud.out" 2>"$work/cloud.log" &
  pids="$pids $!"
  wait_for 10 test -s "$work/cloud.out" || { echo "the fake cloud service did not start"; exit 1; }
  SV_SERVER_URL=$(head -1 "$work/cloud.out")
  export SV_SERVER_URL
  "$1" >"$work/sorvane.log" 2>&1 &
  app=$!
  pids="$pids $app"
  wait_for 20 sh -c "xdotool search --pid $app" || { echo "the program made no window"; cat "$work/sorvane.log"; exit 1; }
  sleep 1
}

# Ends the program started last (a later start would hand over to it).
stop_program() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}

finish() {
  if [ $failed -gt 0 ]; then echo "--- sorvane's standard error"; tail -40 "$work/sorvane.log"; fi
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
}
