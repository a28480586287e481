# handwatch on the sample desktop's input script: the user types "hi",
# ClipStack (pid 640) pastes with a posted Command-V, the user holds
# Control+Option and lets go, then moves the pointer, double-clicks,
# right-clicks and scrolls. The script ends, so the monitor does too.
if [ -x "$BIN/handwatch" ]; then
  echo "# every event with its posting process (640: ClipStack's paste; 0: the user)"
  show handwatch
  echo "# only the Control+Option chord: held, then let go"
  show handwatch --hotkey
fi
