# tapwatch on the same input script.
if [ -x "$BIN/tapwatch" ]; then
  echo "# one line per mouse-button press: a double click and a right click"
  show tapwatch
fi
