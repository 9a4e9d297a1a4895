#!/usr/bin/python3
"""Test audio and tags for the FLAC main job, made and judged with tools that are not ours.

  wav OUT SECONDS              a stereo 16-bit WAV with a tone and noise, for `flac` to encode
  png OUT                      a small real PNG (colour type 2)
  application FILE             inserts an APPLICATION block after STREAMINFO
  id3 FILE                     mutagen puts an ID3v2.3 tag in front (TIT2, TPE1, TALB)
  id3v1 FILE                   appends an ID3v1 tag (title, artist, year)
  odd FILE PNG                 mutagen adds what other writers leave: a track and a disc number
                               with their totals in one field, a field named like a picture
                               element, and pictures whose stated numbers are not their image's
                               (a link, no image data, the largest type, a PNG stated as 1x2x3)
  ape FILE                     mutagen's APEv2 writer appends an APEv2 tag (album artist, gain)
  check SOURCE RESULT [--removed] [--extra NAME=VALUE ...] [--no-pictures]
                               judges RESULT against SOURCE with metaflac, flac -t and mutagen
  damage IN OUT audio|picture  a copy with one audio byte changed, or without its first picture
"""
import math
import random
import struct
import subprocess
import sys
import wave
import zlib


def blocks(data):
    """(offset, type, body) of every metadata block, and where the audio frames start."""
    at = 0
    if data[:3] == b"ID3":
        size = data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]
        at = 10 + size
    assert data[at:at + 4] == b"fLaC", "no fLaC marker"
    at += 4
    found = []
    while True:
        header = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "big")
        found.append((at, header & 0x7F, data[at + 4:at + 4 + length]))
        at += 4 + length
        if header & 0x80:
            return found, at


def audio_of(data):
    """The audio frames: what follows the metadata, without an ID3v1 or APEv2 tag at the end."""
    _, start = blocks(data)
    end = len(data) - (128 if data[-128:-125] == b"TAG" else 0)
    if data[end - 32:end - 24] == b"APETAGEX":
        size, flags = struct.unpack("<I4xI", data[end - 20:end - 8])
        end -= size + (32 if flags & 0x80000000 else 0)
    return data[start:end]


def make_wav(out, seconds):
    rng = random.Random(7)
    frames = bytearray()
    for i in range(int(44100 * seconds)):
        left = int(8000 * math.sin(i * 2 * math.pi * 440 / 44100)) + rng.randint(-300, 300)
        right = int(6000 * math.sin(i * 2 * math.pi * 660 / 44100)) + rng.randint(-300, 300)
        frames += struct.pack("<hh", left, right)
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(bytes(frames))


def make_png(out):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + b"".join(bytes([x * 8, y * 16, 128]) for x in range(20)) for y in range(12))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20, 12, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


def insert_application(path):
    data = open(path, "rb").read()
    found, _ = blocks(data)
    at, kind, body = found[0]
    assert kind == 0
    app = b"swxT" + bytes(range(256))
    block = bytes([2]) + len(app).to_bytes(3, "big") + app
    end = at + 4 + len(body)
    open(path, "wb").write(data[:end] + block + data[end:])


def add_id3(path):
    from mutagen.id3 import ID3, TALB, TIT2, TPE1
    tag = ID3()
    tag.add(TIT2(encoding=1, text=["Заголовок из ID3"]))
    tag.add(TPE1(encoding=1, text=["ID3 Artist"]))
    tag.add(TALB(encoding=0, text=["ID3 Album"]))
    tag.save(path, v2_version=3, padding=lambda info: 200)


def add_id3v1(path):
    tag = bytearray(128)
    tag[0:3] = b"TAG"
    tag[3:3 + 8] = b"v1 title"
    tag[33:33 + 9] = b"v1 artist"
    tag[93:97] = b"1999"
    tag[127] = 255
    with open(path, "ab") as f:
        f.write(bytes(tag))


def add_odd(path, png):
    import mutagen.flac
    f = mutagen.flac.FLAC(path)
    f["TRACKNUMBER"] = "4/11"
    f["DISCNUMBER"] = "1/2"
    f["APIC:3:x"] = "a field, not a picture"
    image = open(png, "rb").read()
    for kind, mime, desc, data, numbers in [
        (3, "image/png", "stated", image, (1, 2, 3, 0)),
        (3, "-->", "link", b"http://example.org/cover.png", (1, 1, 24, 0)),
        (4, "image/jpeg", "no data", b"", (0, 0, 0, 0)),
        (4294967295, "image/png", "largest type", image, (40, 30, 24, 0)),
    ]:
        picture = mutagen.flac.Picture()
        picture.type, picture.mime, picture.desc, picture.data = kind, mime, desc, data
        picture.width, picture.height, picture.depth, picture.colors = numbers
        f.add_picture(picture)
    f.save()


def add_ape(path):
    import mutagen.apev2
    tag = mutagen.apev2.APEv2()
    tag["Album Artist"] = "APE album artist"
    tag["REPLAYGAIN_TRACK_GAIN"] = "-1.50 dB"
    tag.save(path)


def exported_tags(path):
    out = subprocess.run(["metaflac", "--export-tags-to=-", path], check=True,
                         capture_output=True).stdout.decode("utf-8")
    tags = []
    for line in out.splitlines():
        name, _, value = line.partition("=")
        tags.append((name.upper(), value))
    return sorted(tags)


def listed_pictures(path):
    """Each PICTURE as metaflac --list shows it, the data's hex dump included."""
    out = subprocess.run(["metaflac", "--list", "--block-type=PICTURE", path], check=True,
                         capture_output=True).stdout.decode("utf-8")
    pictures, current = [], None
    for line in out.splitlines():
        if line.startswith("METADATA block"):
            current = []
            pictures.append(current)
        elif current is not None and not line.strip().startswith(("is last", "length:")):
            current.append(line.strip())
    return pictures


def block_types(path):
    out = subprocess.run(["metaflac", "--list", path], check=True, capture_output=True).stdout
    return [line.split(b":")[1].strip().split(b" ")[0].decode() for line in out.splitlines()
            if line.startswith(b"  type:")]


def check(source, result, removed, extra, no_pictures):
    import mutagen.flac
    problems = []
    src, res = open(source, "rb").read(), open(result, "rb").read()
    if subprocess.run(["flac", "-t", "-s", result], capture_output=True).returncode != 0:
        problems.append("flac -t fails (the audio's MD5 does not match)")
    if res[:4] != b"fLaC":
        problems.append("the file does not start with fLaC")
    if res[-128:-125] == b"TAG":
        problems.append("an ID3v1 tag is left at the end")
    if res[-32:-24] == b"APETAGEX":
        problems.append("an APEv2 tag is left at the end")
    if audio_of(src) != res[blocks(res)[1]:]:
        problems.append("the audio frames changed")
    # SEEKTABLE, CUESHEET, APPLICATION and STREAMINFO byte for byte, in order.
    kept = {0, 2, 3, 5}
    if [(k, b) for _, k, b in blocks(src)[0] if k in kept] != \
            [(k, b) for _, k, b in blocks(res)[0] if k in kept]:
        problems.append("a STREAMINFO, SEEKTABLE, CUESHEET or APPLICATION block changed")
    types = block_types(result)
    want_tags = [] if removed else sorted(
        exported_tags(source) + [(n.upper(), v) for n, _, v in (e.partition("=") for e in extra)])
    if exported_tags(result) != want_tags:
        problems.append(f"metaflac's tags differ: {exported_tags(result)} instead of {want_tags}")
    want_pictures = [] if removed or no_pictures else listed_pictures(source)
    if listed_pictures(result) != want_pictures:
        problems.append("metaflac lists other pictures than the source's")
    f = mutagen.flac.FLAC(result)
    s = mutagen.flac.FLAC(source)
    # metaflac's export cannot show a value with a newline apart from a second field.
    want_tags = [] if removed else sorted(
        [(k.upper(), v) for k, v in s.tags] + [(n.upper(), v) for n, _, v in (e.partition("=") for e in extra)])
    got = sorted((k.upper(), v) for k, v in (f.tags or []))
    if got != want_tags:
        problems.append(f"mutagen reads other tags: {got}")
    fields = lambda p: (p.type, p.mime, p.desc, p.width, p.height, p.depth, p.colors, p.data)
    want = [] if removed or no_pictures else [fields(p) for p in s.pictures]
    if [fields(p) for p in f.pictures] != want:
        problems.append("mutagen reads other pictures")
    if removed and (types.count("4") > 1 or "6" in types):
        problems.append(f"blocks after removal: {types}")
    if f.tags is not None and s.tags is not None and f.tags.vendor != s.tags.vendor:
        problems.append(f"vendor string {f.tags.vendor!r} instead of {s.tags.vendor!r}")
    for p in problems:
        print("   check:", p)
    return 1 if problems else 0


def damage(src, out, what):
    data = bytearray(open(src, "rb").read())
    if what == "audio":
        _, start = blocks(bytes(data))
        data[start + (len(data) - start) // 2] ^= 0x01
    else:
        for at, kind, body in blocks(bytes(data))[0]:
            if kind == 6:
                data[at] = (data[at] & 0x80) | 1  # the picture becomes padding
                data[at + 4:at + 4 + len(body)] = bytes(len(body))
                break
    open(out, "wb").write(bytes(data))


def main(argv):
    cmd = argv[1]
    if cmd == "wav":
        make_wav(argv[2], float(argv[3]))
    elif cmd == "png":
        make_png(argv[2])
    elif cmd == "application":
        insert_application(argv[2])
    elif cmd == "id3":
        add_id3(argv[2])
    elif cmd == "odd":
        add_odd(argv[2], argv[3])
    elif cmd == "ape":
        add_ape(argv[2])
    elif cmd == "id3v1":
        add_id3v1(argv[2])
    elif cmd == "check":
        rest = argv[4:]
        extra = [rest[i + 1] for i, a in enumerate(rest) if a == "--extra"]
        return check(argv[2], argv[3], "--removed" in rest, extra, "--no-pictures" in rest)
    elif cmd == "damage":
        damage(argv[2], argv[3], argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
