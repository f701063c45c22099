#!/bin/sh
# Synthesises the roll-call music: a bright eight-bar tune in C major (lead, bass and a light
# beat) that ends on the dominant, so playing it again from the top sounds like going on.
# Usage: dmmusic.sh OUTPUT.mp3     (SOX and LAME may name the programs; default sox and lame)
set -eu
set -f
out=$1
sox=${SOX:-sox}
lame=${LAME:-lame}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

tempo=144 # beats a minute; eight bars of 4/4 last 13.3 s
rate=44100

# Turns "NOTE:EIGHTHS ..." (R for a rest) into one sox chain per note, played by an instrument.
chains() {
    instrument=$1
    shift
    echo "$@" | awk -v tempo="$tempo" -v inst="$instrument" '
    function semitones(n,   base, acc, oct) {
        base = index("C D EF G A B", substr(n, 1, 1)) - 10   # semitones from A in the same octave
        acc = 0
        if (substr(n, 2, 1) == "#") acc = 1
        if (substr(n, 2, 1) == "b") acc = -1
        oct = substr(n, length(n), 1) + 0
        return base + acc + 12 * (oct - 4)
    }
    {
        eighth = 30 / tempo
        sep = ""
        for (i = 1; i <= NF; i++) {
            split($i, t, ":")
            d = sprintf("%.6f", t[2] * eighth)
            if (t[1] == "R") {
                printf "%ssynth %s sine 0", sep, d
            } else if (inst == "lead") {
                printf "%ssynth %s pluck %%%d fade 0.002 %s 0.03 vol 0.8", sep, d, semitones(t[1]), d
            } else if (inst == "bell") {
                printf "%ssynth %s sine %%%d fade q 0.002 %s %s vol 0.22", sep, d, semitones(t[1]), d, d
            } else if (inst == "bass") {
                printf "%ssynth %s triangle %%%d fade h 0.01 %s 0.08 vol 0.5", sep, d, semitones(t[1]), d
            } else if (inst == "kick") {
                printf "%ssynth 0.12 sine 140-45 fade 0 0.12 0.1 vol 0.9 : synth %.6f sine 0", sep, d - 0.12
            } else if (inst == "hat") {
                printf "%ssynth 0.04 whitenoise vol 0.25 highpass 6500 fade 0 0.04 0.035 : synth %.6f sine 0", sep, d - 0.04
            }
            sep = " : "
        }
    }'
}

voice() {
    name=$1
    instrument=$2
    shift 2
    # shellcheck disable=SC2046 # the chain list is meant to be split into words
    "$sox" -R -n -r "$rate" -c 1 -b 16 "$tmp/$name.wav" $(chains "$instrument" "$@")
}

# Lead melody, one bar a line (C, G, Am, F, C, F, G, G7).
voice lead lead \
    C5:1 E5:1 G5:1 E5:1 C6:2 G5:2 \
    B4:1 D5:1 G5:1 D5:1 B5:2 G5:2 \
    A4:1 C5:1 E5:1 C5:1 A5:2 E5:2 \
    F5:1 A5:1 C6:1 A5:1 G5:1 F5:1 E5:1 D5:1 \
    E5:1 G5:1 C6:1 E6:1 D6:1 C6:1 G5:2 \
    A5:2 C6:2 A5:1 G5:1 F5:1 A5:1 \
    G5:2 B5:2 D6:2 B5:2 \
    G5:1 A5:1 B5:1 D6:1 F5:2 D5:2

# A soft bell an octave up on the strong beats.
voice bell bell \
    C6:4 G6:4  B5:4 G6:4  A5:4 E6:4  F6:4 C6:4 \
    C6:4 E6:4  A5:4 F6:4  B5:4 D6:4  G6:4 F6:4

# Bass: root and fifth on every beat.
voice bass bass \
    C3:2 G3:2 C3:2 G3:2  G2:2 D3:2 G2:2 D3:2  A2:2 E3:2 A2:2 E3:2  F2:2 C3:2 F2:2 C3:2 \
    C3:2 G3:2 C3:2 G3:2  F2:2 C3:2 F2:2 C3:2  G2:2 D3:2 G2:2 D3:2  G2:2 B2:2 D3:2 F3:2

# Kick on every beat, hat on the off-beats.
beats=""
offbeats="R:1"
i=0
while [ "$i" -lt 32 ]; do
    beats="$beats X:2"
    if [ "$i" -lt 31 ]; then offbeats="$offbeats X:2"; else offbeats="$offbeats X:1"; fi
    i=$((i + 1))
done
voice kick kick $beats
voice hat hat $offbeats

"$sox" -R -m "$tmp/lead.wav" "$tmp/bell.wav" "$tmp/bass.wav" "$tmp/kick.wav" "$tmp/hat.wav" "$tmp/mix.wav" \
    reverb 18 40 50 gain -n -1.5
"$lame" --quiet -m m -b 96 --noreplaygain "$tmp/mix.wav" "$tmp/out.mp3"
mv "$tmp/out.mp3" "$out"
