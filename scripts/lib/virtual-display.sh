# Sourced, not run. start_virtual_display WORKDIR starts Xvfb on a free display number chosen
# by the server itself, exports DISPLAY and sets VIRTUAL_DISPLAY_PID (kill it when done).
start_virtual_display() {
  local work="$1"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
}
