#!/usr/bin/python3
"""Accuracy benchmark of the recognition presets.

A seeded generator writes short pieces as MIDI files (single lines of piano, flute, violin, choir and
guitar, polyphonic piano, small band mixes with drums, and drums alone), FluidSynth renders them with
the General MIDI sound font to WAV, the developer tool `transcribe` turns each WAV into notes with every
preset, and mir_eval scores the notes against the pieces. Prints one row per preset and kind of music:
note precision, recall and F1 (onset within 50 ms, pitch within 50 cents), F1 with offsets too, and
audio seconds transcribed per CPU second. Drums are scored by onsets alone.

Run through ./bench.sh accuracy [options]; see --help.
"""

import argparse
import concurrent.futures
import glob
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import wave

import mido
import numpy as np
from mir_eval import transcription, util

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SAMPLE_RATE = 22050
DRUM_CHANNEL = 9
TICKS = 480

# Kinds of music: name shown, General MIDI programme and range of the single lines.
LINES = [
    ("piano line", 0, 48, 84),
    ("flute line", 73, 62, 93),
    ("violin line", 40, 55, 88),
    ("choir line", 52, 50, 74),
    ("guitar line", 25, 40, 76),
]
KINDS = [name for name, *_ in LINES] + ["piano", "band", "drums"]

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]


class Piece:
    """Notes as (channel, program, pitch, onset seconds, offset seconds, velocity)."""

    def __init__(self, name, kind, tempo):
        self.name = name
        self.kind = kind
        self.tempo = tempo
        self.notes = []

    def beat(self):
        return 60.0 / self.tempo

    def add(self, channel, program, pitch, start_beat, length_beats, velocity):
        b = self.beat()
        self.notes.append((channel, program, pitch, start_beat * b, (start_beat + length_beats) * b, velocity))

    def write_midi(self, path):
        midi = mido.MidiFile(ticks_per_beat=TICKS)
        track = mido.MidiTrack()
        midi.tracks.append(track)
        track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(self.tempo), time=0))
        programs = {}
        for channel, program, *_ in self.notes:
            programs.setdefault(channel, program)
        events = []
        for channel, program in sorted(programs.items()):
            if channel != DRUM_CHANNEL:
                events.append((0, 0, mido.Message("program_change", channel=channel, program=program)))
        for channel, _, pitch, on, off, velocity in self.notes:
            events.append((self.tick(on), 2, mido.Message("note_on", channel=channel, note=pitch, velocity=velocity)))
            events.append((self.tick(off), 1, mido.Message("note_off", channel=channel, note=pitch, velocity=0)))
        events.sort(key=lambda e: (e[0], e[1]))
        now = 0
        for tick, _, message in events:
            track.append(message.copy(time=tick - now))
            now = tick
        # Room for the last release.
        track.append(mido.MetaMessage("end_of_track", time=self.tick(1.5)))
        midi.save(path)

    def tick(self, seconds):
        return int(round(seconds / self.beat() * TICKS))


def scale_pitches(rng, low, high):
    tonic = rng.randrange(12)
    steps = rng.choice([MAJOR, MINOR])
    return [p for p in range(low, high + 1) if (p - tonic) % 12 in steps]


def melody(rng, piece, channel, program, low, high, beats, legato=0.9, velocity=(70, 110)):
    """A random walk through a scale with varied note lengths and a few rests."""
    pitches = scale_pitches(rng, low, high)
    index = rng.randrange(len(pitches) // 4, 3 * len(pitches) // 4)
    position = 0.0
    while position < beats:
        length = rng.choice([0.25, 0.25, 0.5, 0.5, 0.5, 1, 1, 1, 1.5, 2])
        if rng.random() < 0.12:
            position += length
            continue
        index = min(max(index + rng.choice([-3, -2, -1, -1, 1, 1, 2, 3, 0]), 0), len(pitches) - 1)
        piece.add(channel, program, pitches[index], position, length * legato, rng.randint(*velocity))
        position += length


def single_line(rng, name, program, low, high, index):
    piece = Piece(f"{name.replace(' ', '-')}-{index}", name, rng.randint(80, 130))
    melody(rng, piece, 0, program, low, high, beats=16)
    return piece


def chords(rng, piece, channel, program, low, beats, per_chord, velocity=(55, 85), arpeggio=False):
    """Triads of a scale, one every per_chord beats, held or broken."""
    tonic = rng.randrange(12)
    steps = rng.choice([MAJOR, MINOR])
    degrees = [0, 3, 4, 5, 1, 0, 4, 3]
    position = 0.0
    k = rng.randrange(len(degrees))
    while position < beats:
        degree = degrees[k % len(degrees)]
        k += rng.choice([1, 1, 2, 3])
        root = low + (tonic + steps[degree]) % 12
        triad = [root, root + (steps[(degree + 2) % 7] - steps[degree]) % 12,
                 root + (steps[(degree + 4) % 7] - steps[degree]) % 12]
        v = rng.randint(*velocity)
        if arpeggio:
            for i, p in enumerate(triad):
                piece.add(channel, program, p, position + i * per_chord / 3, per_chord / 3 * 0.9, v)
        else:
            for p in triad:
                piece.add(channel, program, p, position, per_chord * 0.9, v)
        position += per_chord


def polyphonic_piano(rng, index):
    piece = Piece(f"piano-{index}", "piano", rng.randint(70, 110))
    melody(rng, piece, 0, 0, 62, 86, beats=16)
    chords(rng, piece, 1, 0, 43, beats=16, per_chord=rng.choice([1, 2]), arpeggio=rng.random() < 0.5)
    return piece


def drum_pattern(rng, piece, beats):
    kick, snare, hat = 36, 38, 42
    for beat in range(int(beats)):
        if beat % 2 == 0:
            piece.add(DRUM_CHANNEL, 0, kick, beat, 0.25, rng.randint(90, 115))
        else:
            piece.add(DRUM_CHANNEL, 0, snare, beat, 0.25, rng.randint(85, 110))
        for half in (0, 0.5):
            if rng.random() < 0.85:
                piece.add(DRUM_CHANNEL, 0, hat, beat + half, 0.2, rng.randint(50, 80))


def band(rng, index):
    piece = Piece(f"band-{index}", "band", rng.randint(90, 125))
    beats = 16
    drum_pattern(rng, piece, beats)
    # Bass: the chord's lowest note two octaves down, on every beat.
    chords(rng, piece, 1, rng.choice([0, 4, 24]), 52, beats, per_chord=2, velocity=(50, 70))
    root = 40
    for b in range(beats):
        chord = [n[2] for n in piece.notes if n[0] == 1 and abs(n[3] - b * piece.beat()) < 1e-6]
        if chord:
            root = min(chord) - 24
        piece.add(2, 33, root, b, 0.85, rng.randint(85, 105))
    melody(rng, piece, 3, rng.choice([73, 65, 56, 40]), 67, 88, beats=beats, velocity=(85, 115))
    return piece


def drums_alone(rng, index):
    piece = Piece(f"drums-{index}", "drums", rng.randint(90, 130))
    drum_pattern(rng, piece, 16)
    return piece


def generate(seed, pieces_per_kind):
    rng = random.Random(seed)
    pieces = []
    for i in range(pieces_per_kind):
        for name, program, low, high in LINES:
            pieces.append(single_line(rng, name, program, low, high, i))
        pieces.append(polyphonic_piano(rng, i))
        pieces.append(band(rng, i))
        pieces.append(drums_alone(rng, i))
    return pieces


def render(piece, folder):
    mid = os.path.join(folder, piece.name + ".mid")
    wav = os.path.join(folder, piece.name + ".wav")
    piece.write_midi(mid)
    subprocess.run(["fluidsynth", "-ni", "-q", "-C", "0", "-g", "0.6", "-r", str(SAMPLE_RATE), "-T", "wav",
                    "-F", wav, SOUND_FONT, mid], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(wav) as w:
        seconds = w.getnframes() / w.getframerate()
    return wav, seconds


def read_notes(path):
    """Notes of a MIDI file as (channel, pitch, onset, offset) in seconds."""
    notes = []
    sounding = {}
    now = 0.0
    for message in mido.MidiFile(path):
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            sounding.setdefault((message.channel, message.note), []).append(now)
        elif message.type in ("note_on", "note_off"):
            starts = sounding.get((message.channel, message.note))
            if starts:
                notes.append((message.channel, message.note, starts.pop(0), now))
    for (channel, pitch), starts in sounding.items():
        notes.extend((channel, pitch, start, now) for start in starts)
    return notes


def arrays(notes):
    if not notes:
        return np.zeros((0, 2)), np.zeros(0)
    intervals = np.array([[on, max(off, on + 0.01)] for on, off, _ in notes])
    return intervals, util.midi_to_hz(np.array([p for *_, p in notes], dtype=float))


def count_matches(reference, estimate, kind):
    """Reference notes, estimated notes and matches (without and with offsets) of one piece."""
    if kind == "drums":
        ref = np.unique(np.round([on for _, _, on, _ in reference], 4))
        est = np.unique(np.round([on for _, _, on, _ in estimate], 4))
        if len(ref) == 0 or len(est) == 0:
            return len(ref), len(est), 0, 0
        # One drum hit may sound as several notes at once: count estimated onsets, not notes.
        matched = len(util.match_events(ref, est, 0.05))
        return len(ref), len(est), matched, matched
    ref = [(on, off, p) for c, p, on, off in reference if c != DRUM_CHANNEL]
    est = [(on, off, p) for c, p, on, off in estimate if c != DRUM_CHANNEL]
    if not ref or not est:
        return len(ref), len(est), 0, 0
    ref_i, ref_p = arrays(ref)
    est_i, est_p = arrays(est)
    onsets = transcription.match_notes(ref_i, ref_p, est_i, est_p, onset_tolerance=0.05, pitch_tolerance=50.0,
                                       offset_ratio=None)
    offsets = transcription.match_notes(ref_i, ref_p, est_i, est_p, onset_tolerance=0.05, pitch_tolerance=50.0)
    return len(ref), len(est), len(onsets), len(offsets)


def transcribe(tool, wav, preset, out):
    """Runs the tool on one file; returns the CPU seconds it used."""
    command = [tool, wav, out]
    if preset:
        command += ["--settings", preset]
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        raise RuntimeError(f"transcribe {wav} with {preset or 'defaults'} failed: {error.strip()}")
    return usage.ru_utime + usage.ru_stime


def f1(p, r):
    return 2 * p * r / (p + r) if p + r > 0 else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--transcribe", required=True, help="the transcribe tool")
    parser.add_argument("--presets", default=None, help="folder of .zset presets (default: the shipped ones)")
    parser.add_argument("--seed", type=int, default=2, help="seed of the pieces (presets were tuned on seed 1)")
    parser.add_argument("--pieces", type=int, default=3, help="pieces of each kind (about 14 s each)")
    parser.add_argument("--jobs", type=int, default=2, help="transcriptions run at once")
    parser.add_argument("--kinds", default=",".join(KINDS), help="kinds of music, comma-separated")
    parser.add_argument("--defaults", action="store_true", help="also score the program's default settings")
    parser.add_argument("--keep", default=None, help="keep the pieces and results in this folder")
    args = parser.parse_args()

    source = os.path.dirname(os.path.abspath(__file__))
    presets_folder = args.presets or os.path.join(source, "..", "..", "data", "Recognition Settings")
    presets = sorted(glob.glob(os.path.join(presets_folder, "*.zset")))
    if args.defaults:
        presets = [""] + presets
    if not presets:
        sys.exit(f"no presets in {presets_folder}")
    if not os.path.exists(SOUND_FONT):
        sys.exit(f"missing sound font {SOUND_FONT} (package fluid-soundfont-gm)")
    kinds = [k.strip() for k in args.kinds.split(",") if k.strip()]
    unknown = [k for k in kinds if k not in KINDS]
    if unknown:
        sys.exit(f"unknown kinds: {', '.join(unknown)}; known: {', '.join(KINDS)}")

    folder = args.keep or tempfile.mkdtemp(prefix="zarn-accuracy-")
    os.makedirs(folder, exist_ok=True)
    try:
        pieces = [p for p in generate(args.seed, args.pieces) if p.kind in kinds]
        rendered = {}
        for piece in pieces:
            rendered[piece.name] = render(piece, folder)
        total = sum(seconds for _, seconds in rendered.values())
        print(f"seed {args.seed}: {len(pieces)} pieces, {total:.0f} s of audio, {len(presets)} presets", flush=True)

        jobs = [(preset, piece) for preset in presets for piece in pieces]
        lock = threading.Lock()
        results = {}

        def run(job):
            preset, piece = job
            wav, seconds = rendered[piece.name]
            label = os.path.splitext(os.path.basename(preset))[0] if preset else "(defaults)"
            out = os.path.join(folder, f"{piece.name}.{label}.mid")
            cpu = transcribe(args.transcribe, wav, preset, out)
            counts = count_matches(piece_notes(piece), read_notes(out), piece.kind)
            with lock:
                cell = results.setdefault((label, piece.kind), [0, 0, 0, 0, 0.0, 0.0])
                for i, value in enumerate(counts + (seconds, cpu)):
                    cell[i] += value

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for future in [pool.submit(run, job) for job in jobs]:
                future.result()

        labels = [os.path.splitext(os.path.basename(p))[0] if p else "(defaults)" for p in presets]
        print()
        print(f"{'preset':<12} {'music':<12} {'notes':>5} {'found':>5} {'P':>5} {'R':>5} {'F1':>5} "
              f"{'F1 off':>6} {'audio s/CPU s':>13}")
        for label in labels:
            for kind in kinds:
                ref, est, hit, hit_off, seconds, cpu = results[(label, kind)]
                p = hit / est if est else 0.0
                r = hit / ref if ref else 0.0
                p_off, r_off = (hit_off / est if est else 0.0), (hit_off / ref if ref else 0.0)
                off = "-" if kind == "drums" else f"{f1(p_off, r_off):.2f}"
                print(f"{label:<12} {kind:<12} {ref:>5} {est:>5} {p:>5.2f} {r:>5.2f} {f1(p, r):>5.2f} {off:>6} "
                      f"{seconds / cpu if cpu else 0:>13.1f}")
        print()
        # The single lines together, counted note by note.
        lines = [kind for kind in kinds if kind in {name for name, *_ in LINES}]
        columns = kinds + (["all lines"] if len(lines) > 1 else [])
        for label in labels:
            if len(lines) > 1:
                results[(label, "all lines")] = [sum(results[(label, k)][i] for k in lines) for i in range(6)]
        print("note F1 (onset 50 ms, pitch 50 cents; drums: onsets)")
        print(f"{'preset':<12} " + " ".join(f"{k:>12}" for k in columns))
        for label in labels:
            row = []
            for kind in columns:
                ref, est, hit, *_ = results[(label, kind)]
                row.append(f1(hit / est if est else 0.0, hit / ref if ref else 0.0))
            print(f"{label:<12} " + " ".join(f"{v:>12.2f}" for v in row))
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def piece_notes(piece):
    return [(c, p, on, off) for c, _, p, on, off, _ in piece.notes]


if __name__ == "__main__":
    main()
