#!/usr/bin/env bash
# Builds the release preset and renders a short demo through vkhost into out/demo/: a sine sweep
# from a sawtooth sweep (VK_AudioSin with the angle in turns), its cosine and sine halves at a
# fixed radius (VK_AudioP2C), the angle recovered from them (VK_AudioC2P), the sweep scaled up
# (VK_AudioRngScal) and bit-crushed (VK_Crusher), and two oscilloscope pictures. Then it looks at
# what it made as a listener would (levels, number of crushed levels, where the traces lie) and
# fails when something is not what it says. Prints the absolute path of every file written.
#
# scripts/demo.sh [VKHOST OUT_DIR] renders with a vkhost already built, into OUT_DIR, without
# building; the tests run it that way.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 2 ]; then
    vkhost=$1
    demo=$2
else
    scripts/install-deps.sh
    cmake --preset release >/dev/null
    cmake --build --preset release -j 4 >&2
    vkhost=build/release/vkhost
    demo=out/demo
fi
mkdir -p "$demo"

# A rising sawtooth of +-0.05, sweeping 110 Hz to 440 Hz: with the unit in turns (list value 2,
# one turn per 0.1) each of its cycles is exactly one turn of the angle.
sox -V1 -n -r 48000 -b 32 -e floating-point "$demo/ramp.wav" synth 3 sawtooth 110-440 vol 0.05

# The sine of that angle: a sine sweep at 0.1 (1 V).
"$vkhost" render VK_AudioSin --in 0="$demo/ramp.wav" --set 1=2 --out 2="$demo/sine.wav"
# Radius 0.5 (-6 dBFS), the same angle: x is the cosine, y the sine.
"$vkhost" render VK_AudioP2C --const 0=0.5 --in 1="$demo/ramp.wav" --set 2=2 \
    --out 3="$demo/p2c_x.wav" --out 4="$demo/p2c_y.wav"
# Back again: the angle of (x, y) in turns at 0.1 per turn, a ramp from 0 to just below 0.1 once
# per cycle (the sawtooth shifted up by half a turn, since atan2 counts from 0).
"$vkhost" render VK_AudioC2P --in 0="$demo/p2c_x.wav" --in 1="$demo/p2c_y.wav" --set 2=2 \
    --out 4="$demo/c2p_angle.wav"
# x left, y right: a point circling the stereo field.
sox -V1 -M "$demo/p2c_x.wav" "$demo/p2c_y.wav" "$demo/circle.wav"
# The sine sweep mapped from +-0.1 to +-0.9, so that it spans the crusher's grid over [-1, 1),
# then sampled at 4 kHz on a 4-bit grid: 16 levels, 0.125 apart.
"$vkhost" render VK_AudioRngScal --in 0="$demo/sine.wav" --const 1=-0.1 --const 2=0.1 \
    --const 3=-0.9 --const 4=0.9 --out 5="$demo/sine_full.wav"
"$vkhost" render VK_Crusher --in 0="$demo/sine_full.wav" --set 1=4000 --set 2=4 \
    --out 3="$demo/crushed.wav"

# Pictures: the sweep on the first oscilloscope (50 Hz sweep), and y against x on the second,
# which draws the circle; its draw-all pin (7) draws the segments where x falls as well.
"$vkhost" draw VK_Oscilloscope --in 1="$demo/sine.wav" --set 3=50 --seconds 0.5 \
    --png "$demo/scope.png"
"$vkhost" draw VK_Oscilloscope2 --in 0="$demo/p2c_x.wav" --in 1="$demo/p2c_y.wav" --set 2=1 \
    --gui-set 7=true --seconds 0.2 --size 300x300 --png "$demo/circle.png"

status=0
fail() {
    echo "demo: $*" >&2
    status=1
}

# name, lowest and highest sample it should reach (within 0.001), what it is.
while read -r name low high what; do
    file="$demo/$name.wav"
    stats=$(sox -V1 "$file" -n stat 2>&1)
    min=$(awk '/^Minimum amplitude/ {print $3}' <<<"$stats")
    max=$(awk '/^Maximum amplitude/ {print $3}' <<<"$stats")
    info="$(soxi -V1 -c "$file") channel(s), $(soxi -V1 -r "$file") Hz, $(soxi -V1 -D "$file") s, \
$(soxi -V1 -e "$file")"
    echo "$name.wav: $what; $info; from $min to $max" >&2
    if ! awk -v a="$min" -v b="$max" -v lo="$low" -v hi="$high" \
        'BEGIN { d = 0.001; exit !(a >= lo - d && a <= lo + d && b >= hi - d && b <= hi + d) }'; then
        fail "$file runs from $min to $max, not from $low to $high"
    fi
    realpath "$file"
done <<'EOF'
sine -0.1 0.1 the sine sweep, 110 Hz to 440 Hz
p2c_x -0.5 0.5 the cosine at radius 0.5
p2c_y -0.5 0.5 the sine at radius 0.5
c2p_angle 0 0.1 the recovered angle, 0.1 per turn
circle -0.5 0.5 cosine left, sine right
sine_full -0.9 0.9 the sine sweep at 0.9
crushed -0.9375 0.9375 the sweep at 4 kHz on 16 levels
EOF

levels=$(sox -V1 "$demo/crushed.wav" -t dat - | awk '!/^;/ {seen[$2] = 1} END {print length(seen)}')
echo "crushed.wav: $levels distinct levels" >&2
[ "$levels" -eq 16 ] || fail "crushed.wav uses $levels levels, not the 16 of a 4-bit grid"

# Where the trace colour lies in each picture: rows above and below the centre must both hold it.
for name in scope circle; do
    png="$demo/$name.png"
    if ! where=$(python3 - "$png" <<'EOF'
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
assert depth == 8 and colour in (2, 6), "unexpected pixel format"
step = 4 if colour == 6 else 3
raw = zlib.decompress(idat)
stride = width * step
rows, previous, at = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        left = line[i - step] if i >= step else 0
        up = previous[i]
        corner = previous[i - step] if i >= step else 0
        if kind == 1:
            line[i] = (line[i] + left) & 255
        elif kind == 2:
            line[i] = (line[i] + up) & 255
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            line[i] = (line[i] + guess) & 255
    rows.append(line)
    previous = line
# The trace is green-cyan; background, grid and axes are grey, dark or reddish.
above = below = 0
for y, line in enumerate(rows):
    for x in range(width):
        r, g = line[x * step], line[x * step + 1]
        if g > 160 and g - r > 100:
            if y < height // 2 - 2:
                above += 1
            elif y > height // 2 + 2:
                below += 1
print(above, below)
EOF
    ); then
        fail "$png could not be read"
        continue
    fi
    read -r above below <<<"$where"
    echo "$name.png: trace pixels above the centre $above, below $below" >&2
    [ "$above" -gt 100 ] && [ "$below" -gt 100 ] ||
        fail "$png shows the trace only on one side of the centre ($above above, $below below)"
    realpath "$png"
done
exit $status
