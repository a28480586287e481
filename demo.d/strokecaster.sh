# strokecaster: the host finds its target (the frontmost app, or one by part
# of its name), checks how long the user has been idle, and presses a key in
# the frontmost app; the simulated desktop's journal shows the posted pair.
if [ -x "$BIN/strokecaster" ]; then
  show strokecaster front
  show strokecaster resolve way
  sc_tmp=$(mktemp -d)
  # The sample desktop with the user's last input a few seconds ago.
  printf '%s\n' '{"base": "sample", "events": {"idleSeconds": {"any": 4.25, "keyDown": 61.5, "mouseMoved": 4.25}}}' \
    > "$sc_tmp/idle.json"
  (DESKHAND_SCENARIO="$sc_tmp/idle.json"; export DESKHAND_SCENARIO; show strokecaster idle)
  (DESKHAND_JOURNAL="$sc_tmp/journal"; export DESKHAND_JOURNAL; show strokecaster post-front 812 tab)
  echo "posted events:"
  cat "$sc_tmp/journal"
  echo
  show strokecaster post-front 812 a
  rm -rf "$sc_tmp"
fi
