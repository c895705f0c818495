#!/usr/bin/env bash
# Renders the same 60-second file with `vkhost render` and with sox's nearest effect, whole
# process against whole process, in pairs run back to back (vkhost, then sox) several times, and
# prints the least and the median wall time of each with how many times faster the module is
# (sox time / vkhost time; the goal is 3). Both write a fresh output file on every run. Pairs whose
# identifier the module file does not register are skipped with a note.
#   scripts/bench-sox.sh [BUILD_DIR] [RUNS]     (default build/release, 9 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-9}
vkhost="$build/vkhost"
seconds=60
rate=48000
goal=3

command -v sox >/dev/null || { echo "bench-sox: sox is not installed (scripts/install-deps.sh)" >&2; exit 1; }
[ -x "$vkhost" ] || { echo "bench-sox: $vkhost not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# `vkhost render` is there when a tiny render writes its output file.
sox -n -r "$rate" -c 1 -b 32 -e floating-point "$work/probe.wav" synth 0.01 sine 440
if ! "$vkhost" render VK_AudioSin --rate "$rate" --in 0="$work/probe.wav" --out 2="$work/probe-out.wav" \
        >/dev/null 2>&1 || [ ! -s "$work/probe-out.wav" ]; then
    echo "bench-sox: skipped: 'vkhost render' is not available in this build yet"
    exit 0
fi

sox -n -r "$rate" -c 1 -b 32 -e floating-point "$work/input.wav" \
    synth "$seconds" sine 220 pinknoise remix - gain -6

registered() { "$vkhost" validate --list | grep -qx "$1"; }

# Runs the command with its output file removed first; prints its wall time in microseconds, or
# "failed".
elapsed() {
    local output=$1 start end
    shift
    rm -f "$output"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo failed; return; }
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

# The least and the median of the numbers on standard input, one a line.
least_and_median() {
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}

printf '%-8s %-16s %21s %21s %13s %13s  %s\n' "" "" "vkhost least/median" "sox least/median" \
    "ratio least" "ratio median" "goal >= $goal"

compare() {  # name identifier vkhost-output "vkhost arguments" sox-output "sox arguments"
    local name=$1 id=$2 vk_out=$3 vk_args=$4 sox_out=$5 sox_args=$6
    if ! registered "$id"; then
        printf '%-8s skipped: %s is not in the module file yet\n' "$name" "$id"
        return
    fi
    local vk_times=() sox_times=() t_vk t_sox i
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        t_vk=$(elapsed "$vk_out" "$vkhost" render "$id" --rate "$rate" $vk_args)
        # shellcheck disable=SC2086
        t_sox=$(elapsed "$sox_out" sox $sox_args)
        if [ "$t_vk" = failed ] || [ "$t_sox" = failed ]; then
            printf '%-8s failed: vkhost %s, sox %s\n' "$name" "$t_vk" "$t_sox"
            return
        fi
        vk_times+=("$t_vk")
        sox_times+=("$t_sox")
    done
    local vk sox
    vk=$(printf '%s\n' "${vk_times[@]}" | least_and_median)
    sox=$(printf '%s\n' "${sox_times[@]}" | least_and_median)
    awk -v n="$name" -v id="$id" -v v="$vk" -v s="$sox" -v goal="$goal" 'BEGIN {
        split(v, a, " "); split(s, b, " ")
        least = b[1] / a[1]; median = b[2] / a[2]
        printf "%-8s %-16s %9.1f /%8.1f ms %9.1f /%8.1f ms %12.2fx %12.2fx  %s\n",
            n, id, a[1] / 1000, a[2] / 1000, b[1] / 1000, b[2] / 1000, least, median,
            (median >= goal ? "met" : "missed")
    }'
}

in="$work/input.wav"
# Comb: signal 0, delay control 1 (samples mode, 1 V = 1 sample: 9.6 is 96 samples, 2 ms),
# mode 2, mix 3, output 4; sox's echo at 2 ms.
compare comb VK_CombFlt "$work/comb.wav" \
    "--in 0=$in --const 1=9.6 --set 2=0 --const 3=0.5 --out 4=$work/comb.wav" \
    "$work/comb-sox.wav" "$in $work/comb-sox.wav echo 0.8 0.8 2 0.5"
# Noise: colour 0 (white), on 1, seed 2, output 3.
compare noise VK_NoiseGen "$work/noise.wav" \
    "--seconds $seconds --set 0=0 --set 1=1 --set 2=1 --out 3=$work/noise.wav" \
    "$work/noise-sox.wav" "-n -r $rate -c 1 -b 32 -e floating-point $work/noise-sox.wav synth $seconds whitenoise"
# Pitch shift: window list 0, quality 1, input 2, pitch 3 (0.05 = half an octave), output 4.
compare pitch VK_PitchShifter "$work/pitch.wav" \
    "--in 2=$in --set 0=3 --set 1=1 --const 3=0.05 --out 4=$work/pitch.wav" \
    "$work/pitch-sox.wav" "$in $work/pitch-sox.wav pitch 600"
