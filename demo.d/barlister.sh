# barlister: the host lists the front application's menu bar (shortcuts
# decoded, recent documents and the Window menu's window list blanked), finds
# the item that owns a shortcut, and presses an item by its path; the
# simulated desktop's journal shows the press.
if [ -x "$BIN/barlister" ]; then
  show barlister dump front
  show barlister dump 905
  show barlister find-shortcut 812 Z cmd+shift
  bl_tmp=$(mktemp -d)
  (DESKHAND_JOURNAL="$bl_tmp/journal"; export DESKHAND_JOURNAL; show barlister press 812 '["Edit","Copy"]')
  echo "actions:"
  cat "$bl_tmp/journal"
  echo
  show barlister press 812 '["Scribe","Services","Make New Sticky Note"]'
  rm -rf "$bl_tmp"
fi
