#!/usr/bin/env bash
# Builds the release preset and renders a short demo through vkhost into out/demo/: a sine sweep
# from a sawtooth sweep (VK_AudioSin with the angle in turns), its cosine and sine halves at a
# fixed radius (VK_AudioP2C), the angle recovered from them (VK_AudioC2P), the sweep bit-crushed
# (VK_Crusher), and two oscilloscope pictures. Prints the absolute path of every file written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >&2

vkhost=build/release/vkhost
demo=out/demo
mkdir -p "$demo"

# A rising sawtooth of +-0.05, sweeping 110 Hz to 440 Hz: with the unit in turns (list value 2,
# one turn per 0.1) each of its cycles is exactly one turn of the angle.
sox -V1 -n -r 48000 -b 32 -e floating-point "$demo/ramp.wav" synth 3 sawtooth 110-440 vol 0.05

"$vkhost" render VK_AudioSin --in 0="$demo/ramp.wav" --set 1=2 --out 2="$demo/sine.wav"
# Radius 0.5 (-6 dBFS), the same angle: x is the cosine, y the sine.
"$vkhost" render VK_AudioP2C --const 0=0.5 --in 1="$demo/ramp.wav" --set 2=2 \
    --out 3="$demo/p2c_x.wav" --out 4="$demo/p2c_y.wav"
# Back again: the angle in turns (0.1 per turn) is the sawtooth once more.
"$vkhost" render VK_AudioC2P --in 0="$demo/p2c_x.wav" --in 1="$demo/p2c_y.wav" --set 2=2 \
    --out 4="$demo/c2p_angle.wav"
# x left, y right: a point circling the stereo field.
sox -V1 -M "$demo/p2c_x.wav" "$demo/p2c_y.wav" "$demo/circle.wav"
# The sine sweep sampled at 4 kHz on a 4-bit grid.
"$vkhost" render VK_Crusher --in 0="$demo/sine.wav" --set 1=4000 --set 2=4 \
    --out 3="$demo/crushed.wav"

# Pictures: the sweep on the first oscilloscope (50 Hz sweep), and x against y on the second,
# which draws the circle.
"$vkhost" draw VK_Oscilloscope --in 1="$demo/sine.wav" --set 3=50 --seconds 0.5 \
    --png "$demo/scope.png"
"$vkhost" draw VK_Oscilloscope2 --in 0="$demo/p2c_x.wav" --in 1="$demo/p2c_y.wav" --set 2=1 \
    --set 3=50 --seconds 0.2 --png "$demo/circle.png"

status=0
for name in sine p2c_x p2c_y c2p_angle circle crushed; do
    file="$demo/$name.wav"
    peak=$(sox -V1 "$file" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
    info=$(sox --i -V1 "$file" | awk -F': ' '/^(Channels|Sample Rate|Duration|Sample Encoding)/ \
        {gsub(/ +$/, "", $2); printf "%s%s", sep, $2; sep=", "}')
    echo "$name.wav: $info, peak $peak" >&2
    if ! awk -v p="$peak" 'BEGIN { exit !(p > 0.001 && p < 1.0) }'; then
        echo "demo: $file is silent or clips (peak $peak)" >&2
        status=1
    fi
    realpath "$file"
done
for name in scope circle; do
    realpath "$demo/$name.png"
done
exit $status
