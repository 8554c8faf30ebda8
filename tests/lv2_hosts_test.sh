#!/usr/bin/env bash
# The bundle in the hosts Debian ships: lv2info lists the plug-in, its ports and presets without a
# word on its error stream; jalv plays it on a private JACK server with the dummy backend, its
# heap perturbed so that what it leaves unwritten holds garbage: a looped note from jack_midiseq
# must come out loud enough in what jack_rec records, and jalv must exit cleanly. Exits 77 (skipped) only when this machine cannot run the JACK server, or
# when the module is built with a sanitizer, whose runtime a host of Debian's cannot give it.
#   lv2_hosts_test.sh BUNDLE WORK_DIR [SANITIZERS]
set -euo pipefail
bundle=$1
work=$2
sanitizers=${3:-}
uri=urn:qorvane:kestrune

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Each module exports its descriptor alone. The plug-in's needs no window system, so that a host
# without a display loads it; the UI's holds no engine of its own, whose tables would stay empty
# there, only the windows it lends the plug-in's editor.
for module in kestrune_lv2:lv2_descriptor kestrune_lv2_ui:lv2ui_descriptor; do
  file="$bundle/${module%%:*}.so"
  exports=$(nm -D --defined-only "$file" | awk '{print $3}' | tr '\n' ' ')
  [[ "$exports" == "${module#*:} " ]] || fail "${module%%:*} exports: $exports"
done
needed=$(ldd "$bundle/kestrune_lv2.so")
if grep -Ei "libX11|libxcb|libcairo|libfontconfig|libfreetype|libpixman" <<<"$needed"; then
  fail "the plug-in's module loads a window system library"
fi
# (Read from the modules' symbol tables, which the plug-in's shows to hold them.)
grep -q "SynthEngine::" <<<"$(nm -C "$bundle/kestrune_lv2.so")" || fail "no symbol table to read"
if nm -C "$bundle/kestrune_lv2_ui.so" | grep -E "SynthEngine|qorGui|Instrument::"; then
  fail "the UI's module holds engine or editor code"
fi

rm -rf "$work"
mkdir -p "$work/path"
ln -s "$bundle" "$work/path/kestrune.lv2"
export LV2_PATH="$work/path:/usr/lib/lv2"

lv2info "$uri" >"$work/lv2info.out" 2>"$work/lv2info.err" || fail "lv2info: $(cat "$work/lv2info.err")"
[[ ! -s "$work/lv2info.err" ]] || fail "lv2info warned: $(cat "$work/lv2info.err")"
grep -q "Class: *Instrument Plugin" "$work/lv2info.out" || fail "not listed as an instrument"
grep -q "Symbol: *filter_hpf" "$work/lv2info.out" || fail "no HPF port"
for preset in "Lead 01" "Pad 03" "Bass 01"; do
  grep -q "^[[:space:]]*[0-9]\{3\} $preset\$" "$work/lv2info.out" || fail "no preset $preset"
done

if [[ -n "$sanitizers" ]]; then
  echo "SKIP: jalv cannot load a module built with $sanitizers (lv2info listed it fine)"
  exit 77
fi

# A server of our own, named for this run, so that no other JACK client meets it.
export JACK_DEFAULT_SERVER="kestrune-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd=$!
jalv_pid=
cleanup() {
  [[ -n "$jalv_pid" ]] && kill "$jalv_pid" 2>/dev/null || true
  kill "$jackd" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
if ! jack_wait -w -t 30 >/dev/null; then
  echo "SKIP: the JACK server does not start here: $(tail -3 "$work/jackd.log")"
  exit 77
fi

# jalv reads its commands until its input ends; the FIFO holds it open until its ports are seen.
mkfifo "$work/commands"
MALLOC_PERTURB_=165 jalv -n kestrune-test "$uri" <"$work/commands" >"$work/jalv.out" \
  2>"$work/jalv.err" &
jalv_pid=$!
exec 3>"$work/commands"
# jalv 1.6.6 finds a preset only once it has listed them.
printf 'presets\npreset %s#program5\nset filter_hpf 400\n' "$uri" >&3
seen=no
for _ in $(seq 1 500); do
  kill -0 "$jalv_pid" 2>/dev/null || break
  if timeout 10 jack_lsp 2>/dev/null | grep -qx "kestrune-test:left"; then
    seen=yes
    break
  fi
done

# A note held for half of each half-second loop, recorded for two seconds. Each JACK client has a
# bound of its own: one that hangs on a busy machine fails the test rather than the whole run.
sequencer=
if [[ "$seen" == yes ]]; then
  jack_midiseq kestrune-notes 24000 0 57 12000 >"$work/midiseq.log" 2>&1 &
  sequencer=$!
  for _ in $(seq 1 500); do
    timeout 10 jack_lsp 2>/dev/null | grep -qx "kestrune-notes:out" && break
  done
  timeout 10 jack_connect kestrune-notes:out kestrune-test:midi_in ||
    fail "cannot connect the notes: $(cat "$work/midiseq.log")"
  timeout 30 jack_rec -f "$work/out.wav" -d 2 -b 16 kestrune-test:left kestrune-test:right \
    >"$work/rec.log" 2>&1 || fail "jack_rec: $(cat "$work/rec.log")"
  kill "$sequencer" 2>/dev/null || true
  wait "$sequencer" 2>/dev/null || true
fi
exec 3>&-
status=0
wait "$jalv_pid" || status=$?
jalv_pid=
[[ "$seen" == yes ]] || fail "jalv's ports never appeared: $(cat "$work/jalv.err")"
[[ $status -eq 0 ]] || fail "jalv exited with $status: $(cat "$work/jalv.err")"
grep -q "Block length: *256" "$work/jalv.out" || fail "jalv did not start: $(cat "$work/jalv.out")"
if grep -qi "error\|warning" "$work/jalv.err"; then
  fail "jalv complained: $(cat "$work/jalv.err")"
fi
# The 16-bit samples past the header: the loudest must reach a fortieth of full scale, the RMS a
# tenth of that.
[[ -s "$work/out.wav" ]] || fail "jack_rec recorded nothing: $(cat "$work/rec.log")"
read -r peak rms < <(od -An -v -t d2 -j 4096 "$work/out.wav" | awk '
  { for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > peak) peak = v; sum += v * v; n++ } }
  END { printf "%d %d\n", peak, n ? sqrt(sum / n) : 0 }')
(( peak > 800 && rms > 80 )) || fail "jalv played too quietly: peak $peak, RMS $rms of 32767"
echo "jalv's sound: peak $peak, RMS $rms of 32767"
echo "lv2info and jalv: fine"
