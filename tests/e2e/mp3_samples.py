#!/usr/bin/python3
"""Sample MP3 files from independent tools: lame encodes a generated tone into real MPEG audio,
mutagen writes the tags in front of (and behind) it.

  mp3_samples.py audio OUT SECONDS        MPEG audio only, no tag of any kind
  mp3_samples.py tag OUT AUDIO KIND [--v1] [--ape] [--title T]
                                          AUDIO with a tag set: KIND is rich23, rich24 or plain23
  mp3_samples.py damage IN OUT audio|frame
                                          IN with one audio byte changed, or without its PRIV
                                          frame: what the checks must not let through

Run with Debian's /usr/bin/python3, which has python3-mutagen.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

from mutagen.apev2 import APEv2
from mutagen.id3 import (
    APIC,
    COMM,
    ID3,
    IPLS,
    POPM,
    PRIV,
    TALB,
    TCOM,
    TCON,
    TDAT,
    TDOR,
    TDRC,
    TIME,
    TIPL,
    TIT2,
    TMCL,
    TMOO,
    TORY,
    TPE1,
    TPE2,
    TRCK,
    TSOP,
    TXXX,
    TYER,
    USLT,
    WOAR,
)

RATE = 44100


def write_tone(path, seconds):
    """A stereo sweep, so that every frame differs and a shifted byte cannot go unnoticed."""
    frames = int(RATE * seconds)
    out = bytearray()
    phase = 0.0
    for i in range(frames):
        freq = 220.0 + 660.0 * (i % RATE) / RATE
        phase += 2 * math.pi * freq / RATE
        left = int(9000 * math.sin(phase))
        right = int(7000 * math.sin(1.5 * phase))
        out += struct.pack("<hh", left, right)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(out))


def make_audio(out, seconds):
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "tone.wav")
        write_tone(wav, seconds)
        # Without tag options lame writes no tag, and -t keeps the Info frame out: the file is
        # MPEG frames and nothing else.
        subprocess.run(["lame", "--quiet", "-t", "-b", "128", wav, out], check=True)
    with open(out, "rb") as f:
        head = f.read(3)
    if head[:2] != b"\xff\xfb":
        sys.exit("lame did not write bare MPEG frames into %s" % out)


def png_bytes():
    """A real 24x16 RGB PNG with a gradient (zlib-compressed scan lines, CRCs)."""
    width, height = 24, 16
    rows = b"".join(
        b"\x00" + b"".join(bytes((x * 10, y * 15, 255 - x * 10)) for x in range(width))
        for y in range(height)
    )

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(rows, 9))
        + chunk(b"IEND", b"")
    )


PRIV_DATA = bytes(range(256)) + b"\x00\xff\x00 end"


def common_frames(title):
    """Frames both versions share. Encoding 0 is Latin-1, 1 is UTF-16 with BOM."""
    return [
        TIT2(encoding=0, text=[title]),
        TPE1(encoding=1, text=["Пётр Ильич Чайковский"]),
        TALB(encoding=1, text=["Симфонии · 交響曲集"]),
        TPE2(encoding=0, text=["Orchestre de la Suisse Romande"]),
        TCOM(encoding=0, text=["Tchaikovsky"]),
        TCON(encoding=0, text=["Classical"]),
        TRCK(encoding=0, text=["3/12"]),
        TSOP(encoding=0, text=["Tchaikovsky, Pyotr"]),
        COMM(encoding=0, lang="deu", desc="Notiz", text=["Grüße aus Köln"]),
        COMM(encoding=1, lang="jpn", desc="", text=["日本語のコメント"]),
        USLT(encoding=1, lang="eng", desc="Words", text="First line\nSecond line — ∞"),
        TXXX(encoding=0, desc="CATALOGNUMBER", text=["CAT-0042"]),
        TXXX(encoding=1, desc="Stimmung", text=["ruhig – 静か"]),
        WOAR(url="https://example.org/artist"),
        APIC(encoding=0, mime="image/png", type=3, desc="Cover", data=png_bytes()),
        POPM(email="listener@example.org", rating=196, count=7),
        PRIV(owner="org.example.player", data=PRIV_DATA),
    ]


def tag_file(out, audio, kind, v1, ape, title):
    shutil.copyfile(audio, out)
    if ape:
        # mutagen's APEv2 writer drops an ID3v1 tag, so the APEv2 tag goes on first and the
        # ID3v1 tag lands behind it.
        extra = APEv2()
        extra["Title"] = title
        extra["Artist"] = "APE Artist"
        extra.save(out)
    tags = ID3()
    if kind == "plain23":
        tags.add(TIT2(encoding=0, text=[title]))
        tags.add(TPE1(encoding=0, text=["Demo Ensemble"]))
        tags.add(TALB(encoding=0, text=["Sample Library"]))
        tags.add(TCON(encoding=0, text=["Ambient"]))
        tags.add(TRCK(encoding=0, text=["1"]))
        tags.add(TYER(encoding=0, text=["2024"]))
        tags.add(COMM(encoding=0, lang="eng", desc="", text=["made by mutagen"]))
        tags.add(APIC(encoding=0, mime="image/png", type=3, desc="Cover", data=png_bytes()))
        version = 3
    elif kind == "rich23":
        for frame in common_frames(title):
            tags.add(frame)
        tags.add(TYER(encoding=0, text=["2019"]))
        tags.add(TDAT(encoding=0, text=["0405"]))
        tags.add(TIME(encoding=0, text=["1230"]))
        tags.add(TORY(encoding=0, text=["2001"]))
        tags.add(IPLS(encoding=1, people=[["producer", "Åsa Öberg"], ["engineer", "Jörg"]]))
        version = 3
    elif kind == "rich24":
        for frame in common_frames(title):
            tags.add(frame)
        tags.add(TPE1(encoding=3, text=["Пётр Ильич Чайковский", "Vladimir Jurowski"]))
        tags.add(TDRC(encoding=3, text=["2019-05-04T12:30"]))
        tags.add(TDOR(encoding=3, text=["2001"]))
        tags.add(TIPL(encoding=3, people=[["producer", "Åsa Öberg"], ["engineer", "Jörg"]]))
        tags.add(TMCL(encoding=3, people=[["violin", "Иван"]]))
        tags.add(TMOO(encoding=3, text=["Calm"]))
        version = 4
    else:
        sys.exit("unknown tag set %s" % kind)
    # mutagen converts its frames on a v2.3 save (and would join lists with "/"); what it writes
    # is read back as the reference, so its choices are the ones the checks start from.
    tags.save(out, v2_version=version, v1=2 if v1 else 0, padding=lambda info: 512)


def damage(source, out, what):
    shutil.copyfile(source, out)
    if what == "frame":
        tags = ID3(out, translate=False)
        tags.delall("PRIV")
        tags.save(out, v2_version=tags.version[1], v1=1)
        return
    with open(out, "r+b") as f:
        f.seek(-400, os.SEEK_END)
        byte = f.read(1)
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes((byte[0] ^ 0x01,)))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("audio")
    p.add_argument("out")
    p.add_argument("seconds", type=float)
    p = sub.add_parser("tag")
    p.add_argument("out")
    p.add_argument("audio")
    p.add_argument("kind")
    p.add_argument("--v1", action="store_true")
    p.add_argument("--ape", action="store_true")
    p.add_argument("--title", default="Café del Mar")
    p = sub.add_parser("damage")
    p.add_argument("source")
    p.add_argument("out")
    p.add_argument("what", choices=("audio", "frame"))
    args = parser.parse_args()
    if args.command == "audio":
        make_audio(args.out, args.seconds)
    elif args.command == "tag":
        tag_file(args.out, args.audio, args.kind, args.v1, args.ape, args.title)
    else:
        damage(args.source, args.out, args.what)


if __name__ == "__main__":
    main()
