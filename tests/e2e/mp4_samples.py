#!/usr/bin/python3
"""The MP4 corpus and its judges. `make DIR` has Debian's writers make and tag the files (ffmpeg
encodes AAC with and without +faststart and ALAC, and writes its own tags and a chapter track;
AtomicParsley, kid3-cli and mutagen tag them) and adds what no writer makes by hand (chapters in
udta, items of every data type, a cover too large for the free space, an ilst in a faststart
file without free space). It prints one line per file: NAME and what an update must keep.
`check SOURCE RESULT [--removed]` judges a result against its source without our codec: mutagen's
items with their data types, AtomicParsley -t, exiftool, the audio packets (ffmpeg's md5 of the
stream copy), a decode without error, the chapters ffprobe reads, and every atom besides the ilst
and free space byte for byte. `damage SOURCE OUT audio|cover|chapters` writes a copy the checks must reject; `large OUT COVER
SECONDS` makes a faststart file with every kind of item and COVER as its first picture."""
import json
import os
import struct
import subprocess
import sys

from mutagen.mp4 import MP4, AtomDataType, MP4Cover, MP4FreeForm


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


# --- atoms, read without our codec

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"udta", b"edts", b"dinf"}


def atoms(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        elif size == 0:
            size = end - at
        yield kind, at, at + header, at + size
        at += size


def structure(path):
    """Every atom outside the ilst and the free space, as a list of (path, bytes); chunk offset
    tables give their entry count only, as their entries follow the media when moov moves."""
    data = open(path, "rb").read()
    out = []

    def walk(start, end, trail):
        for kind, at, body, stop in atoms(data, start, end):
            here = trail + "/" + kind.decode("latin-1")
            if kind in (b"free", b"skip") or here.endswith("meta/ilst") or kind == b"mdat":
                continue
            if kind == b"meta":
                walk(body + 4, stop, here)
            elif kind in CONTAINERS:
                walk(body, stop, here)
            elif kind in (b"stco", b"co64"):
                out.append((here[:-4] + "chunks", data[body + 4:body + 8]))
            else:
                out.append((here, data[body:stop]))
    walk(0, len(data), "")
    return out


def audio_md5(path):
    return run("ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-")


def decodes(path):
    proc = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "null", "-"],
                          capture_output=True)
    return proc.returncode == 0 and not proc.stderr.strip()


def chapters(path):
    probe = json.loads(run("ffprobe", "-v", "error", "-show_chapters", "-of", "json", path))
    return [(c["start_time"], c["end_time"], c.get("tags", {}).get("title")) for c in probe["chapters"]]


def mutagen_items(path):
    tags = MP4(path).tags or {}
    out = {}
    for key, values in tags.items():
        shown = []
        for v in values if isinstance(values, list) else [values]:
            if isinstance(v, MP4Cover):
                shown.append(("cover", v.imageformat, bytes(v)))
            elif isinstance(v, MP4FreeForm):
                shown.append(("freeform", v.dataformat, bytes(v)))
            else:
                shown.append(v)
        out[key] = shown
    return out


def parsley(path):
    lines = run("AtomicParsley", path, "-t").decode("utf-8", "replace").splitlines()
    return sorted(line.strip("\ufeff") for line in lines if line.strip("\ufeff").startswith("Atom"))


def exif(path):
    tags = json.loads(run("exiftool", "-j", "-a", "-G1", "-b", "-ItemList:all", "-UserData:all",
                          "-Track1:all", path))[0]
    return {k: v for k, v in tags.items() if k != "SourceFile"}


def check(source, result, removed):
    problems = []
    if audio_md5(source) != audio_md5(result):
        problems.append("the audio packets differ")
    if not decodes(result):
        problems.append("ffmpeg reports errors decoding the result")
    if chapters(source) != chapters(result):
        problems.append(f"chapters {chapters(source)} became {chapters(result)}")
    if structure(source) != structure(result):
        before, after = dict(structure(source)), dict(structure(result))
        changed = sorted(k for k in before.keys() | after.keys() if before.get(k) != after.get(k))
        problems.append(f"atoms besides the tags changed: {changed}")
    if removed:
        if mutagen_items(result):
            problems.append(f"mutagen still reads {sorted(mutagen_items(result))}")
        if parsley(result):
            problems.append(f"AtomicParsley still reads {parsley(result)}")
        old = MP4(source).tags or {}
        data = open(result, "rb").read()
        for key, values in old.items():
            for v in values if isinstance(values, list) else [values]:
                blob = bytes(v) if isinstance(v, (MP4Cover, MP4FreeForm)) else str(v).encode()
                if len(blob) >= 8 and blob in data:
                    problems.append(f"bytes of the old {key!r} are still in the file")
    else:
        if mutagen_items(source) != mutagen_items(result):
            a, b = mutagen_items(source), mutagen_items(result)
            diff = sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
            problems.append(f"mutagen reads other items: {diff}")
        if parsley(source) != parsley(result):
            a, b = set(parsley(source)), set(parsley(result))
            problems.append(f"AtomicParsley lost {sorted(a - b)} and reads {sorted(b - a)}")
        ea, eb = exif(source), exif(result)
        if ea != eb:
            diff = sorted(k for k in ea.keys() | eb.keys() if ea.get(k) != eb.get(k))
            problems.append(f"exiftool reads other values: {diff}")
    for p in problems:
        print(f"   {os.path.basename(result)}: {p[:300]}")
    return not problems


# --- the corpus

def png(width=40, height=30, seed=1):
    import zlib
    rows = b"".join(b"\0" + bytes((x * seed + y * 3) % 256 for x in range(width * 3)) for y in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def encode(out, codec, faststart=False, seconds=2, extra=()):
    args = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            f"sine=frequency=523:duration={seconds}:sample_rate=44100", "-ac", "2"]
    args += ["-c:a", codec] + (["-b:a", "96k"] if codec == "aac" else [])
    args += (["-movflags", "+faststart"] if faststart else []) + list(extra) + [out]
    run(*args)


def rich_tags(path, cover_jpeg, cover_png):
    """Every kind of item and data type mutagen writes."""
    m = MP4(path)
    if m.tags is None:
        m.add_tags()
    t = m.tags
    t["\xa9nam"] = ["Песня о море"]
    t["\xa9ART"] = ["Иван Петров", "山田太郎"]
    t["aART"] = ["Various"]
    t["\xa9alb"] = ["Ελληνικά"]
    t["\xa9day"] = ["2001-05-06"]
    t["trkn"] = [(3, 9)]
    t["disk"] = [(1, 2)]
    t["\xa9gen"] = ["Folk"]
    t["cpil"] = True
    t["tmpo"] = [128]
    t["\xa9wrt"] = ["Ünal"]
    t["\xa9cmt"] = ["line one\nline two"]
    t["\xa9lyr"] = ["la la"]
    t["\xa9grp"] = ["Group"]
    t["rtng"] = [1]
    t["stik"] = [1]
    t["pgap"] = False
    for key, value in (("sonm", "Pesnya"), ("soar", "Petrov, Ivan"), ("soaa", "Various"),
                       ("soal", "Ellinika"), ("soco", "Unal")):
        t[key] = [value]
    t["covr"] = [MP4Cover(cover_jpeg, MP4Cover.FORMAT_JPEG), MP4Cover(cover_png, MP4Cover.FORMAT_PNG)]
    t["----:com.apple.iTunes:MusicBrainz Track Id"] = [MP4FreeForm(b"8f1a-22")]
    t["----:com.apple.iTunes:Performer"] = [MP4FreeForm(b"p1"), MP4FreeForm(b"p2")]
    t["----:org.example:wide"] = [MP4FreeForm("wide text".encode("utf-16-be"), AtomDataType.UTF16)]
    t["----:org.example:blob"] = [MP4FreeForm(bytes(range(256)), AtomDataType.IMPLICIT)]
    t["----:org.example:number"] = [MP4FreeForm(struct.pack(">i", -5), AtomDataType.INTEGER)]
    m.save()


def insert_user_data(path, udta_children=b"", meta_children=b""):
    """Adds atoms to moov/udta and moov/udta/meta by hand (after the ilst); the chunk offsets
    past moov move with it."""
    data = bytearray(open(path, "rb").read())
    atom = lambda kind, payload: struct.pack(">I", len(payload) + 8) + kind + payload
    top = list(atoms(data, 0, len(data)))
    moov = next(a for a in top if a[0] == b"moov")
    body = bytes(data[moov[2]:moov[3]])

    def rebuild(body, trail):
        out = b""
        for kind, at, start, stop in atoms(body, 0, len(body)):
            inner = body[start:stop]
            if kind == b"udta" and trail == "moov":
                inner = rebuild(inner, "udta") + udta_children
            elif kind == b"meta" and trail == "udta":
                inner = inner[:4] + rebuild(inner[4:], "meta") + meta_children
            out += atom(kind, inner)
        return out
    new = rebuild(body, "moov")
    delta = len(new) - len(body)
    new_moov = bytearray(atom(b"moov", new))
    # Chunk offsets past the old moov move by delta.
    if any(a[0] == b"mdat" and a[1] > moov[1] for a in top):
        at = 0
        while (at := new_moov.find(b"stco", at)) > 0:
            count = struct.unpack(">I", new_moov[at + 8:at + 12])[0]
            for i in range(count):
                p = at + 12 + 4 * i
                value = struct.unpack(">I", new_moov[p:p + 4])[0]
                if value >= moov[3]:
                    new_moov[p:p + 4] = struct.pack(">I", value + delta)
            at += 4
    open(path, "wb").write(bytes(data[:moov[1]]) + bytes(new_moov) + bytes(data[moov[3]:]))


def make(folder):
    os.makedirs(folder, exist_ok=True)
    os.chdir(folder)
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=orange:s=64x48", "-frames:v", "1", "cover.jpg")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=640x480", "-frames:v", "1", "-q:v", "1", "big.jpg")
    cover_jpeg = open("cover.jpg", "rb").read()
    open("cover.png", "wb").write(png())
    cover_png = open("cover.png", "rb").read()
    files = []
    ffmeta = ["-metadata", "title=ffmpeg title", "-metadata", "artist=ffmpeg artist", "-metadata",
              "album=Album", "-metadata", "date=1999", "-metadata", "track=2/5", "-metadata", "disc=1/1",
              "-metadata", "genre=Jazz", "-metadata", "comment=ffmpeg comment"]
    # ffmpeg's own tags, moov at the end and in front.
    encode("ffmpeg_aac.m4a", "aac", extra=ffmeta)
    encode("ffmpeg_faststart.m4a", "aac", faststart=True, extra=ffmeta)
    files += ["ffmpeg_aac.m4a", "ffmpeg_faststart.m4a"]
    # A chapter track, as ffmpeg writes chapters.
    open("chapters.txt", "w").write(";FFMETADATA1\ntitle=With chapters\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                    "START=0\nEND=1000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                    "START=1000\nEND=2000\ntitle=Two\n")
    encode("plain.m4a", "aac")
    run("ffmpeg", "-v", "error", "-y", "-i", "plain.m4a", "-i", "chapters.txt", "-map_metadata", "1",
        "-map_chapters", "1", "-c", "copy", "ffmpeg_chapters.m4b")
    files.append("ffmpeg_chapters.m4b")
    # ALAC with kid3-cli's tags.
    encode("kid3_alac.m4a", "alac")
    run("kid3-cli", "-c", "set title 'kid3 title'", "-c", "set artist 'kid3 artist'", "-c",
        "set album 'kid3 album'", "-c", "set tracknumber 7", "-c", "set genre Rock", "-c",
        "set 'album artist' 'kid3 album artist'", "-c", "set picture:'cover.png' 'front'", "kid3_alac.m4a")
    files.append("kid3_alac.m4a")
    # AtomicParsley on a faststart file: its own free space around the items.
    encode("parsley.m4a", "aac", faststart=True)
    run("AtomicParsley", "parsley.m4a", "--overWrite", "--title", "AP title", "--artist", "AP artist",
        "--album", "AP album", "--genre", "Rock", "--tracknum", "4/10", "--disk", "2/3", "--bpm", "90",
        "--compilation", "true", "--advisory", "explicit", "--stik", "Normal", "--gapless", "true",
        "--lyrics", "words", "--artwork", "cover.jpg", "--artwork", "cover.png",
        "--rDNSatom", "reverse dns", "name=Custom", "domain=org.example")
    files.append("parsley.m4a")
    # mutagen with every kind of item, moov in front without room (the moov grows, chunks move)
    # and at the end.
    for name, fast in (("mutagen_faststart.m4a", True), ("mutagen_end.m4a", False)):
        encode(name, "aac", faststart=fast)
        rich_tags(name, cover_jpeg, cover_png)
        files.append(name)
    # By hand: chapters in udta and other atoms that are not tags, beside mutagen's items.
    encode("hand_udta.m4a", "aac", faststart=True)
    rich_tags("hand_udta.m4a", cover_jpeg, cover_png)
    chpl = b"\x01\0\0\0\0\0\0\0\x02" + struct.pack(">Q", 0) + b"\x03One" + struct.pack(">Q", 10000000) + b"\x03Two"
    atom = lambda kind, payload: struct.pack(">I", len(payload) + 8) + kind + payload
    insert_user_data("hand_udta.m4a",
                     udta_children=atom(b"chpl", chpl) + atom(b"\xa9xyz", b"\0\x0b\x15\xc7+12.34+056.78/"),
                     meta_children=atom(b"ID32", b"\0\0\0\0\x15\xc7ID3\4\0\0\0\0\0\0") +
                     atom(b"xml ", b"\0\0\0\0<x/>") + atom(b"name", b"\0\0\0\0meta name"))
    files.append("hand_udta.m4a")
    # A cover far larger than any free space: the update rewrites moov in a faststart file.
    encode("big_cover.m4a", "aac", faststart=True)
    m = MP4("big_cover.m4a")
    m.tags["\xa9nam"] = ["Big cover"]
    m.tags["covr"] = [MP4Cover(open("big.jpg", "rb").read(), MP4Cover.FORMAT_JPEG)]
    m.save(padding=lambda info: 0)
    files.append("big_cover.m4a")
    for name in files:
        print(name)


def large(out, cover, seconds):
    """A faststart AAC file with every kind of item and a large cover in front of its audio."""
    encode(out, "aac", faststart=True, seconds=int(seconds))
    rich_tags(out, open(cover, "rb").read(), png())


def damage(source, out, what):
    data = bytearray(open(source, "rb").read())
    if what == "audio":
        mdat = next(a for a in atoms(data, 0, len(data)) if a[0] == b"mdat")
        data[mdat[2] + 100] ^= 0x55
        open(out, "wb").write(bytes(data))
    elif what == "chapters":
        at = data.find(b"chpl")
        data[at + 20] ^= 0x01
        open(out, "wb").write(bytes(data))
    else:
        open(out, "wb").write(bytes(data))
        m = MP4(out)
        m.tags["covr"] = m.tags["covr"][:1]
        m.save()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
    elif command == "check":
        sys.exit(0 if check(sys.argv[2], sys.argv[3], "--removed" in sys.argv[4:]) else 1)
    elif command == "large":
        large(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "damage":
        damage(sys.argv[2], sys.argv[3], sys.argv[4])
