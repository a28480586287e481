# fieldwright: the host reads the focused field, then replaces its selection
# through the guard with a request built from what it read; a request whose
# snapshot is stale (the host saw an older selection) is refused. Every run
# starts from the same sample desktop, so the second request meets the
# original text again. Then the geometry commands.
if [ -x "$BIN/fieldwright" ]; then
  show fieldwright read --full
  if command -v python3 >/dev/null 2>&1; then
    # The request repeats what "read --full" reported; $1 picks the selection
    # the host believes in ("seen": the one just read, else "loc,len").
    fw_request() {
      "$BIN/fieldwright" read --full | python3 -c '
import base64, json, sys
seen = json.load(sys.stdin)
loc, length = (seen["selLoc"], seen["selLen"]) if sys.argv[1] == "seen" else map(int, sys.argv[1].split(","))
print(json.dumps({"snapshot": {"identity": seen["identity"], "selLoc": loc, "selLen": length,
                               "value_b64": base64.b64encode(seen["value"].encode()).decode()},
                  "text": sys.argv[2]}, ensure_ascii=False))' "$1" "$2"
    }
    showin "$(fw_request seen "i
We de")" fieldwright guarded-replace
    showin "$(fw_request 34,5 "Chidi Okafor")" fieldwright guarded-replace
  fi
  # Geometry: where the selection is drawn, the main screen, and what lies
  # under a point (the window's close button).
  show fieldwright bounds 38 4
  show fieldwright screeninfo
  show fieldwright elementat 135 95
fi
