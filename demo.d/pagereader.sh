# pagereader: the sample desktop's front app is the editor, which shows no
# web page, so "info" has no pageUrl and "text" finds no web area. Programs
# cannot bring another app to the front, so the rest runs on the same sample
# desktop with the browser in front (demo.d/browser_front.json says only
# {"base": "sample", "frontmost": 905}). The journal shows the one change
# pagereader makes: AXManualAccessibility set on the application.
if [ -x "$BIN/pagereader" ]; then
  show pagereader info
  show pagereader text
  echo "# the sample desktop with Wayfarer (pid 905) in front"
  (
    DESKHAND_SCENARIO=demo.d/browser_front.json
    pr_journal=$(mktemp)
    DESKHAND_JOURNAL=$pr_journal
    export DESKHAND_SCENARIO DESKHAND_JOURNAL
    show pagereader info
    show pagereader text
    show pagereader text docs
    echo "journal:"
    cat "$pr_journal"
    rm -f "$pr_journal"
    echo
  )
fi
