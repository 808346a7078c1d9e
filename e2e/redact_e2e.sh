#!/bin/bash
# Redact in the editor over real terminals, a light and a black one: tokens and an e-mail
# address on screen, Ctrl+Shift+1 takes the screen into the editor, X covers them, Ctrl+C
# copies; read back with the plain tesseract tool, the copy shows none of them while the
# terminals' other lines and the tokens' labels stay readable. Saved as an editable PNG, the
# original picture it carries for reopening shows none of them either, nor do the picture the
# history keeps of the capture and its thumbnail; `vistrel edit` says the pixels under the
# redactions are gone, and a rectangle drawn beside them is a mark again that moves.
source "$(dirname "$0")/lib.sh"
command -v xterm >/dev/null || skip "needs xterm (scripts/install-deps.sh)"
command -v tesseract >/dev/null || skip "needs the tesseract tool to read the copy back"

start_x 1280x800
start_wm
# Save writes into a folder without a dialog, so the editable PNG is found there.
mkdir -p "$XDG_CONFIG_HOME/vistrel" "$E2E_TMP/saved"
printf '[save]\nfolder=%s\nwithoutAsking=true\n' "$E2E_TMP/saved" >"$XDG_CONFIG_HOME/vistrel/vistrel.conf"
start_vistrel

TOKEN="ghp_R8x2KqL5mZ7vT1wN4bY9cH3jD6sF0gP2aQ8e"
MAIL="dana.whitfield@example.com"
printf '%s\n' "Quarterly report shipped on time" "export GITHUB_TOKEN=$TOKEN" \
  "Questions go to $MAIL please" "Backup completed without errors" >"$E2E_TMP/term.txt"
xterm -T redactterm -geometry 70x8+40+60 -bg white -fg black -fa 'DejaVu Sans Mono' -fs 14 \
  -b 8 +sb -e sh -c "printf '\033[?25l'; cat '$E2E_TMP/term.txt'; exec sleep 600" &
E2E_PIDS+=($!)
STRIPE="sk_live_4eC39HqLyjWDarjtT1zdp7dc"
printf '%s\n' "Deploy finished in 42 seconds" "STRIPE_KEY=$STRIPE" "Cache warmed for all regions" \
  >"$E2E_TMP/dark.txt"
xterm -T darkterm -geometry 70x5+40+330 -bg black -fg grey90 -fa 'DejaVu Sans Mono' -fs 12 \
  -b 8 +sb -e sh -c "printf '\033[?25l'; cat '$E2E_TMP/dark.txt'; exec sleep 600" &
E2E_PIDS+=($!)
wait_for 10 xdotool search --onlyvisible --name "^redactterm$"
wait_for 10 xdotool search --onlyvisible --name "^darkterm$"
sleep 1

# read PNG: what the plain tool reads in the picture, one line of text per line.
read_text() { tesseract "$1" stdout 2>/dev/null; }
import -window root "$E2E_TMP/screen.png"
read_text "$E2E_TMP/screen.png" >"$E2E_TMP/screen.txt"
check "the terminal's token is readable on screen" grep -qF "ghp_R8x2" "$E2E_TMP/screen.txt"
check "the terminal's address is readable on screen" grep -qF "$MAIL" "$E2E_TMP/screen.txt"
check "the black terminal's key is readable on screen" grep -qF "4eC39HqLy" "$E2E_TMP/screen.txt"

editor_up() { xdotool search --onlyvisible --name "^Vistrel — Editor$"; }
xdotool key ctrl+shift+1
check "Ctrl+Shift+1 opens the editor" wait_for 5 editor_up
sleep 0.8
win=$(editor_up | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key x
check "X says what it covered" wait_for 20 window_mapped "^Redacted [0-9]+: .*e-mail address"
said=$(xdotool search --onlyvisible --name "^Redacted" getwindowname 2>/dev/null | head -1)
echo "said: $said"
check "the token counts as an API key" sh -c "echo '$said' | grep -q 'API key'"
sleep 1.6 # the toast goes, so the copy's is seen anew

xdotool key ctrl+c # the plain picture, at once
check "Copy puts the picture on the clipboard" wait_for 5 window_mapped "^Copied to clipboard$"
sleep 0.3
clipboard_png "$E2E_TMP/copy.png"
check "the copy is the whole screen" sh -c "identify -format '%wx%h' '$E2E_TMP/copy.png' | grep -qx 1280x800"
read_text "$E2E_TMP/copy.png" >"$E2E_TMP/copy.txt"
check "the copy still shows the terminal's other lines" grep -qF "Quarterly report shipped" "$E2E_TMP/copy.txt"
check "the copy still shows the black terminal's other lines" grep -qF "Cache warmed for all" "$E2E_TMP/copy.txt"
check "the token is gone from the copy" sh -c "! grep -qiE 'ghp|R8x2KqL' '$E2E_TMP/copy.txt'"
check "the token's label stays readable" grep -qF "GITHUB_TOKEN" "$E2E_TMP/copy.txt"
check "the black terminal's key is gone from the copy" sh -c "! grep -qiE 'sk_live|4eC39|dp7dc' '$E2E_TMP/copy.txt'"
check "the black terminal's label stays readable" grep -qF "STRIPE_KEY" "$E2E_TMP/copy.txt"
# The mark on the black terminal is light, the one on the white terminal dark.
python3 - "$E2E_TMP/copy.png" <<'PY' || fail "the marks stand out from their backgrounds"
import sys, zlib, struct
def pixels(path):
    data = open(path, "rb").read()
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, rows, stride, prev = zlib.decompress(idat), [], w * channels, bytearray(w * channels)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
            line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return w, h, channels, rows
w, h, ch, rows = pixels(sys.argv[1])
def runs(y0, y1, want):
    # the longest run of one colour on any row between y0 and y1
    best = 0
    for y in range(y0, y1):
        row, n = rows[y], 0
        for x in range(w):
            px = tuple(row[x * ch:x * ch + 3])
            n = n + 1 if want(px) else 0
            best = max(best, n)
    return best
light = runs(330, 450, lambda p: p[0] == p[1] - 0 and p[0] >= 180 and p[2] >= 180 and p[0] < 250)
dark = runs(60, 200, lambda p: max(p) <= 40)
print("longest light run on the black terminal", light, "dark run on the white one", dark)
sys.exit(0 if light >= 150 and dark >= 150 else 1)
PY
check "the address is gone from the copy" sh -c "! grep -qiE 'whitfield|example\\.com' '$E2E_TMP/copy.txt'"
[ "$E2E_FAILED" = 0 ] || { echo "--- read from the copy"; cat "$E2E_TMP/copy.txt"; }

# red_box PNG: "left top right bottom" of the rectangle mark's red, in the picture's pixels.
red_box() {
  convert "$1" -fuzz 8% -fill black +opaque '#EF4444' -fill white -opaque '#EF4444' -format '%@' info: |
    sed 's/[x+]/ /g' | awk '$1 > 0 {print $3, $4, $3 + $1 - 1, $4 + $2 - 1}'
}
# A rectangle under the terminals, where the picture shows the empty root window.
read -r ex ey ew eh < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
rx1=$(( ex + ew / 2 - 80 )) ry1=$(( ey + eh * 3 / 4 )) rx2=$(( ex + ew / 2 + 80 )) ry2=$(( ey + eh * 3 / 4 + 50 ))
sleep 1.6
xdotool key r
drag $rx1 $ry1 $rx2 $ry2
xdotool key ctrl+c
wait_for 5 window_mapped "^Copied to clipboard$"
sleep 0.3
clipboard_png "$E2E_TMP/marked.png"
read -r bx1 by1 bx2 by2 < <(red_box "$E2E_TMP/marked.png")
drawn() { [ -n "${bx1:-}" ] && [ "${by1:-0}" -gt 400 ]; }
check "the rectangle is drawn beside the redactions (at ${bx1:-none},${by1:-} to ${bx2:-},${by2:-})" drawn

# --- the editable PNG: the picture it keeps for reopening holds the fill, not the secrets --------
sleep 1.6
xdotool key ctrl+shift+s # Save's other forms
sleep 0.4
xdotool key Down Down Down Down Return # Editable PNG
check "Save writes the editable PNG" wait_for 5 window_mapped "^Saved$"
saved=$(ls "$E2E_TMP"/saved/*.png 2>/dev/null | head -1)
# The capture inside the private chunk, taken out as it is stored.
python3 - "$saved" "$E2E_TMP/kept.png" <<'PY' || fail "the editable PNG carries its capture"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    at += 12 + length
    if kind == b"viSC":
        json_length = struct.unpack(">I", body[8:12])[0]
        first = 12 + json_length + 4
        picture_length = struct.unpack(">I", body[first:first + 4])[0]
        open(sys.argv[2], "wb").write(body[first + 4:first + 4 + picture_length])
        sys.exit(0)
sys.exit(1)
PY
read_text "$E2E_TMP/kept.png" >"$E2E_TMP/kept.txt"
check "the kept capture still shows the terminal's other lines" grep -qF "Quarterly report shipped" "$E2E_TMP/kept.txt"
check "the token is gone from the kept capture" sh -c "! grep -qiE 'ghp|R8x2KqL' '$E2E_TMP/kept.txt'"
check "the black terminal's key is gone from the kept capture" sh -c "! grep -qiE 'sk_live|4eC39|dp7dc' '$E2E_TMP/kept.txt'"
check "the address is gone from the kept capture" sh -c "! grep -qiE 'whitfield|example\\.com' '$E2E_TMP/kept.txt'"
[ "$E2E_FAILED" = 0 ] || { echo "--- read from the kept capture"; cat "$E2E_TMP/kept.txt"; }
xdotool key ctrl+w # saved: it closes without asking
check "the saved editor closes" wait_for 5 sh -c "! xdotool search --onlyvisible --name '^Vistrel — Editor$' >/dev/null 2>&1"
sleep 0.5

# --- the history: the capture it keeps and its thumbnail show no secret either ---------------------
entry=$(ls -d "$XDG_DATA_HOME"/Vistrel/history/*/ 2>/dev/null | head -1)
check "the history keeps the capture (${entry:-no entry})" [ -s "${entry}capture.png" ]
check "the history keeps its thumbnail" [ -s "${entry}thumbnail.png" ]
read_text "${entry}capture.png" >"$E2E_TMP/history.txt"
# The thumbnail is small: read as it is and four times as large.
{ read_text "${entry}thumbnail.png"
  convert "${entry}thumbnail.png" -filter Lanczos -resize 400% "$E2E_TMP/thumb4.png" && read_text "$E2E_TMP/thumb4.png"
} >"$E2E_TMP/thumb.txt"
check "the history's capture still shows the terminal's other lines" grep -qF "Quarterly report shipped" "$E2E_TMP/history.txt"
for copy in history thumb; do
  check "the token is gone from the $copy picture" sh -c "! grep -qiE 'ghp|R8x2KqL' '$E2E_TMP/$copy.txt'"
  check "the black terminal's key is gone from the $copy picture" sh -c "! grep -qiE 'sk_live|4eC39|dp7dc' '$E2E_TMP/$copy.txt'"
  check "the address is gone from the $copy picture" sh -c "! grep -qiE 'whitfield|example\\.com' '$E2E_TMP/$copy.txt'"
done
[ "$E2E_FAILED" = 0 ] || { echo "--- read from the history's capture"; cat "$E2E_TMP/history.txt"; }

"$VISTREL_BIN" edit "$saved"
check "reopened, the editor says the pixels under the redactions are gone" \
  wait_for 5 window_mapped "^The pixels under the redactions are gone$"
# Reopened, the rectangle is a mark again: dragged by its top edge, it moves.
check "the reopened editor is up" wait_for 5 sh -c "xdotool search --onlyvisible --name '^Vistrel — Editor$' >/dev/null"
# The toast goes first: it may lie over the rectangle.
wait_for 8 sh -c "! xdotool search --onlyvisible --name '^The pixels under the redactions are gone$' >/dev/null 2>&1"
sleep 0.5
win=$(xdotool search --onlyvisible --name "^Vistrel — Editor$" | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null
# Where the editor shows it this time, on screen, under the toolbar (whose colour button is red).
ny=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4}')
import -window root -crop "1280x$(( 800 - ny - 50 ))+0+$(( ny + 50 ))" +repage "$E2E_TMP/reopened-screen.png"
read -r sx1 sy1 sx2 sy2 < <(red_box "$E2E_TMP/reopened-screen.png")
sy1=$(( ${sy1:-0} + ny + 50 ))
xdotool key v
drag $(( (${sx1:-0} + ${sx2:-0}) / 2 )) $(( ${sy1:-0} + 1 )) $(( (${sx1:-0} + ${sx2:-0}) / 2 + 150 )) $(( ${sy1:-0} + 21 ))
xdotool key ctrl+c
wait_for 5 window_mapped "^Copied to clipboard$"
sleep 0.3
clipboard_png "$E2E_TMP/moved.png"
read -r mx1 my1 mx2 my2 < <(red_box "$E2E_TMP/moved.png")
# Moved whole: further right, as wide as it was.
moved() { [ -n "${mx1:-}" ] && [ $(( mx1 - ${bx1:-0} )) -gt 40 ] && [ $(( mx2 - mx1 )) = $(( ${bx2:-0} - ${bx1:-0} )) ]; }
check "reopened, the rectangle moves (from ${bx1:-?},${by1:-?} to ${mx1:-none},${my1:-})" moved
read_text "$E2E_TMP/moved.png" >"$E2E_TMP/moved.txt"
check "the redactions stay where they were" sh -c "! grep -qiE 'ghp|R8x2KqL|sk_live|4eC39|whitfield' '$E2E_TMP/moved.txt'"

check "the app is still running" kill -0 "$VISTREL_PID"
finish
