#!/usr/bin/env bash
# Plays a MIDI file through the LV2 or the VST 3 plug-in in Ardour 7, headless, and sets the
# export beside the render tool's VST 2 render of the same file.
#   scripts/ardour-export.sh [song.mid]      (default: tests/data/channels_and_tempo.mid)
# Needs Debian's ardour package (ardour7-lua, ardour7-export), installed by hand; nothing else
# here installs it. FORMAT is lv2 (the default) or vst3; BUILD_DIR is the build whose plug-in
# and render tool are used (default: build), RATE the session's sample rate (default 44100),
# WORK_DIR where the session and the WAV
# files go (default: a new folder under /tmp, kept and named at the end). LEAD_IN is a number of
# frames the reference render runs before the song, to match the frames Ardour runs the plug-in
# before its export starts (the instrument's free-running state, such as the chorus sweep, then
# agrees). Exits 1 when an export is silent, 2 when something could not run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

song=$(realpath "${1:-tests/data/channels_and_tempo.mid}")
build=$(realpath "${BUILD_DIR:-build}")
rate=${RATE:-44100}
lead_in=${LEAD_IN:-0}
work=${WORK_DIR:-$(mktemp -d /tmp/kestrune-ardour.XXXXXX)}
mkdir -p "$work"
work=$(realpath "$work")

for tool in ardour7-lua ardour7-export python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "ardour-export: $tool not found (apt-get install ardour)" >&2
    exit 2
  fi
done
format=${FORMAT:-lv2}
case "$format" in
  lv2) bundle="$build/kestrune.lv2/manifest.ttl" ;;
  vst3) bundle="$build/Kestrune.vst3/Contents/x86_64-linux/Kestrune.so" ;;
  *) echo "ardour-export: FORMAT is lv2 or vst3, not $format" >&2; exit 2 ;;
esac
for file in "$bundle" "$build/render" "$song"; do
  [[ -e "$file" ]] || { echo "ardour-export: $file is missing (build first)" >&2; exit 2; }
done

rm -rf "$work/lv2" "$work/home" "$work/kestrune"
if [[ "$format" == lv2 ]]; then
  # Ardour finds the bundle through LV2_PATH; a folder of our own keeps other builds' out.
  mkdir -p "$work/lv2"
  ln -s "$build/kestrune.lv2" "$work/lv2/kestrune.lv2"
  export LV2_PATH="$work/lv2"
  plugin_id="urn:qorvane:kestrune"
  plugin_type=LV2
else
  # Ardour looks for VST 3 bundles in ~/.vst3 and knows only those its scanner has cached: a home
  # of our own holds the one bundle and the scanner's cache of it, and no other settings. The
  # cache counts whole seconds, so a module built in the second of the scan would look newer than
  # it: the copy is dated a minute back.
  mkdir -p "$work/home/.vst3"
  cp -r "$build/Kestrune.vst3" "$work/home/.vst3/Kestrune.vst3"
  find "$work/home/.vst3" -exec touch -d "1 minute ago" {} +
  export HOME="$work/home"
  scanner=/usr/lib/ardour7/ardour-vst3-scanner
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.vst3/Kestrune.vst3" >"$work/scan.log" 2>&1 ||
    { echo "ardour-export: Ardour's VST 3 scanner refused the bundle ($work/scan.log)" >&2; exit 2; }
  plugin_id="Kestrune"
  plugin_type=VST3
fi

helper="$work/ardour-export.py"
cat >"$helper" <<'PYTHON'
import math
import struct
import sys
import xml.etree.ElementTree as ET

TICKS = 1920            # Ardour's ticks per beat: a file at this division is placed as written
TEMPO = 500000          # the session's 120 beats a minute, in microseconds a beat


def varlen(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at


def read_smf(path):
    """Every channel and system-exclusive event of a Standard MIDI File, in seconds."""
    data = open(path, "rb").read()
    if data[:4] != b"MThd":
        sys.exit(f"{path}: not a Standard MIDI File")
    header = struct.unpack(">IHHH", data[4:14])
    division = header[3]
    if division & 0x8000:
        sys.exit(f"{path}: SMPTE time division is not handled")
    at = 8 + header[0]
    events, tempos = [], [(0, 500000)]
    order = 0
    while at + 8 <= len(data):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        track, at = data[at + 8:at + 8 + length], at + 8 + length
        if kind != b"MTrk":
            continue
        pos, tick, status = 0, 0, 0
        while pos < len(track):
            delta, pos = varlen(track, pos)
            tick += delta
            if track[pos] & 0x80:
                status = track[pos]
                pos += 1
            if status == 0xFF:
                meta = track[pos]
                size, pos = varlen(track, pos + 1)
                if meta == 0x51 and size == 3:
                    tempos.append((tick, int.from_bytes(track[pos:pos + 3], "big")))
                pos += size
                if meta == 0x2F:
                    break
            elif status in (0xF0, 0xF7):
                size, pos = varlen(track, pos)
                body = track[pos:pos + size]
                if status == 0xF0:
                    body = bytes([0xF0]) + body
                events.append((tick, order, body))
                pos += size
            else:
                size = 1 if (status & 0xF0) in (0xC0, 0xD0) else 2
                events.append((tick, order, bytes([status]) + track[pos:pos + size]))
                pos += size
            order += 1
    tempos.sort(key=lambda t: t[0])

    def seconds(tick):
        total, last_tick, last_tempo = 0.0, 0, 500000
        for at_tick, tempo in tempos:
            if at_tick > tick:
                break
            total += (at_tick - last_tick) * last_tempo / 1e6 / division
            last_tick, last_tempo = at_tick, tempo
        return total + (tick - last_tick) * last_tempo / 1e6 / division

    return [(seconds(tick), body) for tick, _, body in sorted(events, key=lambda e: (e[0], e[1]))]


def write_smf0(path, events, division=TICKS, tick_of=None):
    """One track at the session's tempo, so the file's tempo map becomes plain time."""
    track, last = bytearray(), 0
    tick_of = tick_of or (lambda seconds: round(seconds * 1e6 / TEMPO * division))

    def put_varlen(value):
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.append(0x80 | (value & 0x7F))
            value >>= 7
        track.extend(reversed(out))

    put_varlen(0)
    track.extend(b"\xff\x51\x03" + TEMPO.to_bytes(3, "big"))
    for seconds, body in events:
        tick = tick_of(seconds)
        put_varlen(tick - last)
        last = tick
        if body[0] == 0xF0:
            track.append(0xF0)
            put_varlen(len(body) - 1)
            track.extend(body[1:])
        else:
            track.extend(body)
    put_varlen(0)
    track.extend(b"\xff\x2f\x00")
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        out.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def read_wav(path):
    """(rate, channels, frames as lists of floats) of a PCM or float WAV file."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        chunk = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", chunk[:8])
            bits = struct.unpack("<H", chunk[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", chunk[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            samples = chunk
        at += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // width
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{count}f", samples[:count * 4])
    elif tag == 1 and bits in (16, 24, 32):
        scale = float(1 << (bits - 1))
        values = [int.from_bytes(samples[i:i + width], "little", signed=True) / scale
                  for i in range(0, count * width, width)]
    else:
        sys.exit(f"{path}: WAV format {tag} at {bits} bits is not handled")
    frames = [values[c::channels] for c in range(channels)]
    return rate, channels, frames


def frames_of(path):
    return len(read_wav(path)[2][0])


def session(path, midi_name, frames, rate):
    """Adds the MIDI file as a source, one region of it on the track, and the session range."""
    tree = ET.parse(path)
    root = tree.getroot()
    next_id = int(root.get("id-counter")) + 1000
    source_id, region_id, range_id = (str(next_id + i) for i in range(3))
    root.set("id-counter", str(next_id + 3))
    # Session times count superclock ticks, as many a second as the tempo map states.
    superclock = int(root.find("TempoMap").get("superclocks-per-second"))
    length = frames * superclock // rate
    ET.SubElement(root.find("Sources"), "Source", {
        "name": midi_name, "type": "midi", "flags": "Writable,CanRename", "id": source_id,
        "origin": ""})
    playlist = root.find("Playlists/Playlist[@type='midi']")
    ET.SubElement(playlist, "Region", {
        "name": midi_name.rsplit(".", 1)[0], "type": "midi", "id": region_id, "start": "a0",
        "length": f"a{length}@a0", "position": "a0", "layering-index": "0",
        "source-0": source_id, "master-source-0": source_id})
    ET.SubElement(root.find("Locations"), "Location", {
        "id": range_id, "name": "session", "start": "a0", "end": f"a{length}",
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def level(samples):
    peak = max((abs(s) for s in samples), default=0.0)
    rms = (sum(s * s for s in samples) / max(len(samples), 1)) ** 0.5
    return peak, rms


def db(value):
    return f"{20 * math.log10(value):6.1f} dB" if value > 0 else "  -inf dB"


def first_sound(samples, threshold=1e-4):
    return next((i for i, s in enumerate(samples) if abs(s) > threshold), None)


def largest_difference(ref, out, shift, give_up=None):
    worst = 0.0
    for r, e in zip(ref, out):
        for i in range(max(0, -shift), min(len(r), len(e) - shift)):
            d = abs(r[i] - e[i + shift])
            if d > worst:
                worst = d
                if give_up is not None and worst >= give_up:
                    return worst
    return worst


def window_levels(ref, out, shift, window=2048):
    """The largest level difference over windows where the render sounds above -60 dBFS."""
    worst = 0.0
    for start in range(0, len(ref[0]) - window, window):
        for r, e in zip(ref, out):
            a = r[start:start + window]
            b = e[start + shift:start + shift + window]
            if len(b) < window or level(a)[1] < 1e-3:
                continue
            worst = max(worst, abs(20 * math.log10(max(level(b)[1], 1e-12) / level(a)[1])))
    return worst


def compare(reference_path, lead_in, exports):
    rate, _, ref = read_wav(reference_path)
    ref = [channel[lead_in:] for channel in ref]
    ref_peak = max(level(c)[0] for c in ref)
    after = f" after a lead-in of {lead_in}" if lead_in else ""
    print(f"VST 2 render: {len(ref[0])} frames{after}")
    for c, samples in enumerate(ref):
        peak, rms = level(samples)
        print(f"  channel {c}: peak {peak:.6f} ({db(peak)}FS), RMS {rms:.6f} ({db(rms)}FS)")
    status = 0
    for label, path in exports:
        export_rate, _, out = read_wav(path)
        if export_rate != rate:
            sys.exit(f"{path}: {export_rate} Hz, the render {rate} Hz")
        print(f"Ardour's export, {label}: {len(out[0])} frames")
        if max(level(c)[0] for c in out) == 0.0:
            print("  SILENT: every sample is zero")
            status = 1
            continue
        onset_r, onset_e = first_sound(ref[0]), first_sound(out[0])
        # The export may start later (latency, a start offset): the shift near the onsets'
        # distance that leaves the smallest largest difference aligns the two.
        guess = onset_e - onset_r if onset_r is not None and onset_e is not None else 0
        shift, best = guess, largest_difference(ref, out, guess)
        for candidate in range(guess - 16, guess + 17):
            if candidate != guess:
                worst = largest_difference(ref, out, candidate, best)
                if worst < best:
                    shift, best = candidate, worst
        # Over the render's span, so that the two levels measure the same stretch.
        span = [c[max(shift, 0):max(shift, 0) + len(ref[0])] for c in out]
        for c, samples in enumerate(span):
            peak, rms = level(samples)
            print(f"  channel {c}: peak {peak:.6f} ({db(peak)}FS), RMS {rms:.6f} ({db(rms)}FS)")
        print(f"  first sample above -80 dBFS: frame {onset_e} (the render's: {onset_r})")
        print(f"  aligned {shift} frames later: largest difference {best:.3g} "
              f"({db(best / ref_peak)} from the render's peak), levels in 2048-frame windows "
              f"within {window_levels(ref, out, shift):.2f} dB")
    return status


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "smf0":
        write_smf0(sys.argv[3], read_smf(sys.argv[2]))
    elif command == "lead-in":
        # A tick a frame, each event on the frame the host places it (rounded down), after a
        # lead-in of silence the engine runs through.
        rate, lead = int(sys.argv[4]), int(sys.argv[5])
        if rate % 2 or rate // 2 > 0x7FFF:
            sys.exit(f"no division gives a tick a frame at {rate} Hz")
        write_smf0(sys.argv[3], read_smf(sys.argv[2]), rate // 2,
                   lambda seconds: math.floor(seconds * rate + 1e-9) + lead)
    elif command == "frames":
        print(frames_of(sys.argv[2]))
    elif command == "session":
        session(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif command == "compare":
        pairs = sys.argv[4:]
        sys.exit(compare(sys.argv[2], int(sys.argv[3]), list(zip(pairs[::2], pairs[1::2]))))
PYTHON

echo "== the VST 2 render"
reference_song=$song
if ((lead_in > 0)); then
  reference_song="$work/lead-in.mid"
  python3 "$helper" lead-in "$song" "$reference_song" "$rate" "$lead_in"
fi
"$build/render" -r "$rate" --bits 32 -o "$work/vst2.wav" "$reference_song"
frames=$(python3 "$helper" frames "$work/vst2.wav")
# One second beyond the render leaves room for the host's latency and start offset.
export_frames=$((frames - lead_in + rate))

echo "== an Ardour session with the $plugin_type plug-in on a MIDI track"
cat >"$work/create.lua" <<LUA
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
assert(create_session("$work/kestrune", "kestrune", $rate), "no session")
local midi = ARDOUR.DataType("midi")
local audio = ARDOUR.DataType("audio")
local tracks = Session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), true,
  ARDOUR.PluginInfo(), nil, nil, 1, "Kestrune", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1, "no MIDI track")
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "$plugin_id", ARDOUR.PluginType.$plugin_type, "")
assert(not plugin:isnil(), "$plugin_id not found")
for track in tracks:iter() do
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in did not fit")
end
print("block size", Session:get_block_size(), "sample rate", Session:sample_rate())
Session:save_state("", false, false, false, false, false)
close_session()
LUA
ardour7-lua "$work/create.lua" 2>&1 | grep -v "encoder is not available" || true
if [[ ! -f "$work/kestrune/kestrune.ardour" ]]; then
  echo "ardour-export: no session was made" >&2
  exit 2
fi

# Ardour 7's Lua session tool has no import call (the editor's is not there), so the file goes in
# as import leaves it: one track at 1920 ticks a beat in the session's MIDI folder, a source and
# a region of it in the session file.
midi_dir="$work/kestrune/interchange/kestrune/midifiles"
mkdir -p "$midi_dir"
python3 "$helper" smf0 "$song" "$midi_dir/song.mid"
python3 "$helper" session "$work/kestrune/kestrune.ardour" song.mid "$export_frames" "$rate"

# Ardour never writes the unit of the MIDI sequence it hands over: the plug-in sees whatever the
# allocation held. A fresh heap holds zeros; glibc's MALLOC_PERTURB_ fills each new allocation
# with one byte (0x5a here), as memory a long-running Ardour reuses holds garbage.
export_session() {
  ardour7-export -b float -o "$1" "$work/kestrune" kestrune 2>&1 |
    grep -v "encoder is not available" || true
  [[ -f "$1" ]] || { echo "ardour-export: Ardour wrote no file" >&2; exit 2; }
}
echo "== Ardour's export, on a fresh heap"
export_session "$work/ardour-fresh.wav"
echo "== Ardour's export, on a heap of garbage"
MALLOC_PERTURB_=165 export_session "$work/ardour.wav"

echo "== comparison"
status=0
python3 "$helper" compare "$work/vst2.wav" "$lead_in" "on a fresh heap" "$work/ardour-fresh.wav" \
  "on a heap of garbage" "$work/ardour.wav" || status=$?
echo "files: $work/vst2.wav, $work/ardour-fresh.wav, $work/ardour.wav; session $work/kestrune"
exit "$status"
