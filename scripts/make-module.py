#!/usr/bin/python3
"""Writes the installer's background music, an original FastTracker 2 (XM) module.

Usage: make-module.py OUTPUT.xm

Everything is synthesised here from numbers, with the standard library only, so the build
needs no audio assets and produces the same bytes every time: band-limited square and saw
waves for the lead, pad and bass, a falling sine for the kick, and shaped noise for the snare
and hi-hat. The tune is an eight-bar loop in A minor (Am F C G) over four patterns.
"""
import math
import os
import struct
import sys

# --- Samples -------------------------------------------------------------------------------

CYCLE = 256  # samples per period of the looped waves
# A looped wave of CYCLE samples sounds C-4 when played at 8363 Hz * CYCLE / 32; XM's
# relative note shifts by semitones, so +36 (three octaves) makes C-4 sound as middle C.
WAVE_RELNOTE = 36
# One-shot drums are computed at 16726 Hz and played a whole octave up from C-4's 8363 Hz.
DRUM_RATE = 16726
DRUM_RELNOTE = 12


def additive(harmonics):
    """One period of a sum of sines given as (harmonic number, amplitude) pairs, peak 1."""
    wave = [sum(a * math.sin(2 * math.pi * h * i / CYCLE) for h, a in harmonics)
            for i in range(CYCLE)]
    peak = max(abs(v) for v in wave)
    return [v / peak for v in wave]


def square(top):
    # Odd harmonics falling as 1/h, stopped at `top` so the loop has no audible aliasing.
    return additive([(h, 1.0 / h) for h in range(1, top + 1, 2)])


def saw(top):
    return additive([(h, 1.0 / h) for h in range(1, top + 1)])


def pulse25(top):
    # A 25% pulse: harmonics of sin(pi*h*d)/h with d = 1/4 (every fourth one vanishes).
    return additive([(h, math.sin(math.pi * h / 4) / h) for h in range(1, top + 1)])


class Noise:
    """A fixed linear congruential generator, so the drums are the same on every build."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) / float(1 << 22) - 1.0  # -1 .. 1


def kick():
    out = []
    phase = 0.0
    for i in range(int(DRUM_RATE * 0.32)):
        t = i / DRUM_RATE
        freq = 45 + 110 * math.exp(-t * 28)
        phase += 2 * math.pi * freq / DRUM_RATE
        click = math.exp(-t * 400) * 0.3
        out.append((math.sin(phase) + click) * math.exp(-t * 9))
    return out


def snare():
    noise = Noise(20240917)
    out = []
    low = 0.0
    for i in range(int(DRUM_RATE * 0.22)):
        t = i / DRUM_RATE
        n = noise.next()
        low += 0.35 * (n - low)  # a gentle low-pass takes the hiss off the noise
        body = math.sin(2 * math.pi * 185 * t) * math.exp(-t * 30)
        out.append((0.75 * low + 0.5 * body) * math.exp(-t * 16))
    return out


def hihat():
    noise = Noise(77)
    out = []
    prev = 0.0
    for i in range(int(DRUM_RATE * 0.06)):
        t = i / DRUM_RATE
        n = noise.next()
        high = n - prev  # a first difference keeps only the top of the noise
        prev = n
        out.append(0.5 * high * math.exp(-t * 70))
    return out


def pcm16(wave, gain=1.0):
    return [max(-32767, min(32767, int(round(v * gain * 32767)))) for v in wave]


# --- XM writer -----------------------------------------------------------------------------


def fixed(text, size):
    return text.encode('ascii').ljust(size, b'\0')[:size]


def delta16(samples):
    # XM stores sample data as differences between neighbouring values.
    out = bytearray()
    prev = 0
    for s in samples:
        out += struct.pack('<h', ((s - prev + 0x8000) & 0xFFFF) - 0x8000)
        prev = s
    return bytes(out)


def envelope(points):
    data = b''.join(struct.pack('<HH', x, y) for x, y in points)
    return data.ljust(48, b'\0')


class Instrument:
    def __init__(self, name, samples, loop, relnote, volume=64, pan=128,
                 vol_env=None, sustain=0, fadeout=0, vibrato=(0, 0, 0, 0)):
        self.name = name
        self.samples = samples
        self.loop = loop
        self.relnote = relnote
        self.volume = volume
        self.pan = pan
        self.vol_env = vol_env or []
        self.sustain = sustain
        self.fadeout = fadeout
        self.vibrato = vibrato

    def encode(self):
        head = struct.pack('<I', 263) + fixed(self.name, 22) + bytes([0]) + struct.pack('<H', 1)
        head += struct.pack('<I', 40)  # size of each sample header
        head += bytes(96)  # every note uses sample 0
        head += envelope(self.vol_env) + envelope([])
        env_type = 0
        if self.vol_env:
            env_type = 1 | 2  # on, with a sustain point held until key-off
        head += bytes([len(self.vol_env), 0, self.sustain, 0, 0, 0, 0, 0, env_type, 0])
        head += bytes(self.vibrato)
        head += struct.pack('<H', self.fadeout)
        head += bytes(22)
        assert len(head) == 263

        length = len(self.samples) * 2  # lengths and loop points count bytes
        loop_start, loop_length, flags = 0, 0, 0x10  # 16-bit data
        if self.loop:
            loop_length = length
            flags |= 1  # forward loop over the whole wave
        sample = struct.pack('<III', length, loop_start, loop_length)
        sample += struct.pack('<BbBBbB', self.volume, 0, flags, self.pan, self.relnote, 0)
        sample += fixed(self.name, 22)
        assert len(sample) == 40
        return head + sample + delta16(self.samples)


NOTE_NAMES = {'C-': 0, 'C#': 1, 'D-': 2, 'D#': 3, 'E-': 4, 'F-': 5, 'F#': 6, 'G-': 7,
              'G#': 8, 'A-': 9, 'A#': 10, 'B-': 11}
KEY_OFF = 97


def note(text):
    """'A-4' -> XM note number (C-0 is 1); '==' is key-off."""
    if text == '==':
        return KEY_OFF
    return NOTE_NAMES[text[:2]] + 12 * int(text[2]) + 1


class Pattern:
    def __init__(self, channels, rows=64):
        self.rows = [[None] * channels for _ in range(rows)]

    def put(self, row, channel, pitch=None, instrument=None, volume=None, effect=None):
        """Sets one cell: pitch as 'A-4' or '==', volume 0..64, effect as (type, param)."""
        self.rows[row][channel] = (pitch, instrument, volume, effect)

    def encode(self):
        data = bytearray()
        for row in self.rows:
            for cell in row:
                if cell is None:
                    data.append(0x80)  # packed, nothing follows
                    continue
                pitch, instrument, volume, effect = cell
                mask = 0x80
                body = bytearray()
                if pitch is not None:
                    mask |= 0x01
                    body.append(note(pitch))
                if instrument is not None:
                    mask |= 0x02
                    body.append(instrument)
                if volume is not None:
                    mask |= 0x04
                    body.append(0x10 + volume)
                if effect is not None:
                    mask |= 0x08 | 0x10
                    body += bytes(effect)
                data.append(mask)
                data += body
        return struct.pack('<IBHH', 9, 0, len(self.rows), len(data)) + bytes(data)


def module(name, channels, patterns, order, instruments, tempo, bpm):
    head = b'Extended Module: ' + fixed(name, 20) + b'\x1a' + fixed('nox make-module', 20)
    head += struct.pack('<HI', 0x0104, 276)
    head += struct.pack('<HHHHHHHH', len(order), 0, channels, len(patterns), len(instruments),
                        1, tempo, bpm)  # flag 1: linear frequency table
    head += bytes(order).ljust(256, b'\0')
    assert len(head) == 336
    return head + b''.join(p.encode() for p in patterns) + \
        b''.join(i.encode() for i in instruments)


# --- The tune ------------------------------------------------------------------------------

LEAD, PAD, BASS, KICK, SNARE, HAT = 1, 2, 3, 4, 5, 6
CH_LEAD, CH_ECHO, CH_PAD, CH_BASS, CH_KICK, CH_SNARE = range(6)
CHANNELS = 6

# One chord per 16 rows: root of the pad arpeggio, its arpeggio (minor 0-3-7, major 0-4-7),
# the bass root.
CHORDS = [('A-3', 0x37, 'A-1'), ('F-3', 0x47, 'F-1'), ('C-3', 0x47, 'C-2'), ('G-3', 0x47, 'G-1')]

# Lead lines, one token per row: a note, a hold ('-') or key-off ('=='); each string covers the
# 16 rows of one chord.
MELODY_A = ['E-5 - C-5 - A-4 - - - B-4 - C-5 - E-5 - D-5 -',
            'C-5 - - - A-4 - F-4 - A-4 - - - C-5 - A-4 -',
            'G-4 - - - C-5 - E-5 - G-5 - - - E-5 - C-5 -',
            'D-5 - - - B-4 - G-4 - B-4 - D-5 - G-5 - == -']
MELODY_B = ['A-5 - G-5 - E-5 - - - C-5 - D-5 - E-5 - - -',
            'F-5 - E-5 - C-5 - - - A-4 - C-5 - F-5 - - -',
            'E-5 - - - G-5 - E-5 - C-5 - - - E-5 - G-5 -',
            'B-5 - - - G-5 - D-5 - B-4 - - - == - - -']


def drums(p, busy):
    for bar in range(4):
        base = bar * 16
        p.put(base + 0, CH_KICK, 'C-4', KICK, 64)
        p.put(base + 8, CH_KICK, 'C-4', KICK, 58)
        if busy:
            p.put(base + 10, CH_KICK, 'C-4', KICK, 40)
        p.put(base + 4, CH_SNARE, 'C-4', SNARE, 48)
        p.put(base + 12, CH_SNARE, 'C-4', SNARE, 52)
        for step in range(0, 16, 2):
            if step in (4, 12):
                continue
            p.put(base + step, CH_SNARE, 'C-4', HAT, 28 if step % 4 else 22)
    if busy:
        p.put(62, CH_SNARE, 'C-4', SNARE, 36)
        p.put(63, CH_SNARE, 'C-4', SNARE, 44)


def harmony(p, bass_walk):
    for bar, (pad_root, arp, bass_root) in enumerate(CHORDS):
        base = bar * 16
        p.put(base, CH_PAD, pad_root, PAD, 30, (0x0, arp))
        for row in range(base + 1, base + 16):
            p.put(row, CH_PAD, effect=(0x0, arp))  # the arpeggio needs its effect every row
        octave_up = bass_root[:2] + str(int(bass_root[2]) + 1)
        pattern = [bass_root, None, octave_up, None] * 4 if bass_walk else \
            [bass_root, None, None, None, None, None, bass_root, None] * 2
        for step, pitch in enumerate(pattern):
            if pitch is not None:
                p.put(base + step, CH_BASS, pitch, BASS, 48)


def melody(p, lines, echo):
    for bar, line in enumerate(lines):
        assert len(line.split()) == 16, line
        for step, token in enumerate(line.split()):
            row = bar * 16 + step
            if token == '-':
                continue
            if token == '==':
                p.put(row, CH_LEAD, token)
                if echo and row + 3 < 64:
                    p.put(row + 3, CH_ECHO, token)
                continue
            p.put(row, CH_LEAD, token, LEAD, 44)
            if echo and row + 3 < 64:
                # A quiet copy three rows later stands in for a delay line.
                p.put(row + 3, CH_ECHO, token, LEAD, 14)


def song():
    intro = Pattern(CHANNELS)
    intro.put(0, 0, effect=(0xF, 6))  # speed 6 ticks per row
    harmony(intro, bass_walk=False)
    drums(intro, busy=False)

    verse = Pattern(CHANNELS)
    harmony(verse, bass_walk=True)
    drums(verse, busy=False)
    melody(verse, MELODY_A, echo=True)

    chorus = Pattern(CHANNELS)
    harmony(chorus, bass_walk=True)
    drums(chorus, busy=True)
    melody(chorus, MELODY_B, echo=True)

    bridge = Pattern(CHANNELS)
    harmony(bridge, bass_walk=True)
    drums(bridge, busy=True)
    melody(bridge, MELODY_A, echo=False)

    lead_env = [(0, 0), (2, 64), (8, 48), (24, 40)]
    instruments = [
        Instrument('lead pulse', pcm16(pulse25(24), 0.8), True, WAVE_RELNOTE, pan=112,
                   vol_env=lead_env, sustain=3, fadeout=0x400, vibrato=(0, 0x40, 2, 10)),
        Instrument('pad square', pcm16(square(15), 0.7), True, WAVE_RELNOTE, pan=160,
                   vol_env=[(0, 40), (16, 64), (64, 48)], sustain=2, fadeout=0x200),
        Instrument('bass saw', pcm16(saw(16), 0.9), True, WAVE_RELNOTE, pan=128,
                   vol_env=[(0, 64), (6, 44), (20, 28)], sustain=2, fadeout=0x800),
        Instrument('kick', pcm16(kick(), 0.95), False, DRUM_RELNOTE),
        Instrument('snare', pcm16(snare(), 0.9), False, DRUM_RELNOTE, pan=140),
        Instrument('hihat', pcm16(hihat(), 0.9), False, DRUM_RELNOTE, pan=100),
    ]
    patterns = [intro, verse, chorus, bridge]
    order = [0, 1, 2, 1, 3, 2]
    return module('NOX iNSTALLER', CHANNELS, patterns, order, instruments, tempo=6, bpm=125)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: make-module.py OUTPUT.xm\n')
        return 2
    data = song()
    # Written beside the target and renamed, so an interrupted build leaves no half module.
    with open(sys.argv[1] + '.part', 'wb') as out:
        out.write(data)
    os.replace(sys.argv[1] + '.part', sys.argv[1])
    return 0


if __name__ == '__main__':
    sys.exit(main())
