#!/usr/bin/env bash
# Renders the same 60-second file with `vkhost render` and with sox's nearest effect, whole
# process against whole process, and prints how many times faster the module is (sox time /
# vkhost time).
#   scripts/bench-sox.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
vkhost="$build/vkhost"
seconds=60
rate=48000

command -v sox >/dev/null || { echo "bench-sox: sox is not installed (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$vkhost" ] || { echo "bench-sox: $vkhost not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r "$rate" -c 1 -b 32 -e floating-point "$work/input.wav" \
    synth "$seconds" sine 220 pinknoise remix - gain -6

elapsed() {  # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed"; return; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

compare() {  # name identifier "vkhost arguments" "sox arguments"
    local name=$1 id=$2 vk_args=$3 sox_args=$4
    local t_vk t_sox
    # shellcheck disable=SC2086
    t_vk=$(elapsed "$vkhost" render "$id" --rate "$rate" $vk_args)
    # shellcheck disable=SC2086
    t_sox=$(elapsed sox $sox_args)
    if [ "$t_vk" = failed ] || [ "$t_sox" = failed ]; then
        printf '%-12s failed: vkhost %s s, sox %s s\n' "$name" "$t_vk" "$t_sox"
        return
    fi
    awk -v n="$name" -v id="$id" -v v="$t_vk" -v s="$t_sox" \
        'BEGIN { printf "%-12s %-16s vkhost %7.3f s  sox %7.3f s  ratio (sox/vkhost) %6.2f\n", n, id, v, s, (v > 0 ? s / v : 0) }'
}

in="$work/input.wav"
# Comb: signal 0, delay control 1 (samples mode), mode 2, mix 3, output 4; sox's echo at 2 ms.
compare comb VK_CombFlt \
    "--in 0=$in --const 1=0.0096 --set 2=0 --const 3=0.5 --out 4=$work/comb.wav" \
    "$in $work/comb-sox.wav echo 0.8 0.8 2 0.5"
# Noise: colour 0 (white), on 1, seed 2, output 3.
compare noise VK_NoiseGen \
    "--seconds $seconds --set 0=0 --set 1=1 --set 2=1 --out 3=$work/noise.wav" \
    "-n -r $rate -c 1 -b 32 -e floating-point $work/noise-sox.wav synth $seconds whitenoise"
# Pitch shift: window list 0, quality 1, input 2, pitch 3 (0.05 = half an octave), output 4.
compare pitch VK_PitchShifter \
    "--in 2=$in --set 0=3 --set 1=1 --const 3=0.05 --out 4=$work/pitch.wav" \
    "$in $work/pitch-sox.wav pitch 600"
