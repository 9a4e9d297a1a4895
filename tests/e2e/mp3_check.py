#!/usr/bin/python3
"""Checks an MP3 file after the tag job with two independent readers, mutagen and exiftool.

  mp3_check.py updated BEFORE AFTER AUDIO VERSION [--v1]
      AFTER is BEFORE with its tags rewritten as ID3v2.VERSION: every frame of BEFORE is there
      with the same value (v2.3's TYER/TDAT/TIME, TORY and IPLS as their v2.4 equivalents, the
      frames v2.3 lacks as TXXX named by their id), the picture's bytes are identical, the audio
      bytes are those of AUDIO, and an ID3v1 tag follows them only with --v1 or when BEFORE had
      one (brought up to date).
  mp3_check.py removed AFTER AUDIO
      AFTER is AUDIO byte for byte: no ID3v2, ID3v1 or APEv2 tag is left, and neither reader
      finds one.
  mp3_check.py corpus updated|removed BEFORE_DIR AFTER_DIR VERSION V1 [--via-v23] NAME...
      For each real-world file NAME: after an update, every element it had (ID3v2 first, APEv2
      filling what ID3v2 lacks, then Lyrics3, ID3v1 last) is in its new ID3v2.VERSION tag,
      duplicates collapsed and nothing joined, in frames the version has; its audio is
      unchanged, with an ID3v1 tag behind it only when V1 is 1 or the file had one. After a
      remove, it is its
      audio alone. One line per file. --via-v23: the file was written as v2.3 in between.
  mp3_check.py show FILE...
      What mutagen reads in each file, one frame a line (for the demo).

Prints one line per failed check and exits 1 if there was any. Run with /usr/bin/python3.
"""
import collections
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

from mutagen.apev2 import APEv2, APENoHeaderError, BINARY, EXTERNAL
from mutagen.id3 import ID3, ID3NoHeaderError, TCON

# Text frames that v2.4 defines and v2.3 does not: in a v2.3 tag they travel as TXXX frames
# whose description is the frame id.
V24_ONLY_TEXT = {"TMOO", "TPRO", "TSST", "TDEN", "TDRL", "TDTG"}
V24_ONLY_FRAMES = V24_ONLY_TEXT | {"TDRC", "TDOR", "TIPL", "TMCL", "ASPI", "EQU2", "RVA2", "SEEK", "SIGN"}
V23_ONLY_FRAMES = {"TYER", "TDAT", "TIME", "TORY", "IPLS", "TRDA", "TSIZ", "RVAD", "EQUA"}
# v2.3 has no multiple values: a v2.4 list is written joined with "/".
V23_SEPARATOR = "/"

failures = []
# The corpus checks print their failures under each file's name.
quiet_failures = False


def fail(text):
    failures.append(text)
    if not quiet_failures:
        print("FAIL: " + text)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def syncsafe(data):
    return sum((b & 0x7F) << (7 * (3 - i)) for i, b in enumerate(data[:4]))


def id3v2_size(data):
    """Bytes of a leading ID3v2 tag, from its own header: syncsafe size, footer flag."""
    if len(data) < 10 or data[:3] != b"ID3":
        return 0
    size = syncsafe(data[6:10])
    footer = 10 if data[3] == 4 and data[5] & 0x10 else 0
    return 10 + size + footer


Layout = collections.namedtuple("Layout", "leading audio trailing")


def file_layout(data):
    """Where the tags are, from their own headers and footers: ID3v2 tags in a row at the start;
    ID3v1, APEv1/APEv2, Lyrics3v1 and Lyrics3v2 in any order at the end. leading and trailing
    are lists of (kind, bytes); audio is what lies between."""
    leading, start = [], 0
    while True:
        size = id3v2_size(data[start:])
        if not size:
            break
        leading.append(("ID3v2.%d" % data[start + 3], data[start : start + size]))
        start += size
    trailing, end = [], len(data)
    while end > start:
        tail = data[start:end]
        # An APE footer first: its own bytes can put "TAG" 128 bytes before the end.
        if len(tail) >= 32 and tail[-32:-24] == b"APETAGEX":
            version, size, _, flags = struct.unpack("<IIII", tail[-24:-8])
            kind = "APEv%d" % (version // 1000)
            size += 32 if flags & 0x80000000 else 0
        elif tail.endswith(b"LYRICS200") and tail[-15:-9].isdigit():
            kind, size = "Lyrics3v2", int(tail[-15:-9]) + 15
        elif tail.endswith(b"LYRICSEND") and tail.rfind(b"LYRICSBEGIN", -5100 - 20) >= 0:
            kind, size = "Lyrics3v1", len(tail) - tail.rfind(b"LYRICSBEGIN", -5100 - 20)
        elif len(tail) >= 128 and tail[-128:-125] == b"TAG":
            kind, size = "ID3v1", 128
        else:
            break
        if size > len(tail):
            break
        trailing.insert(0, (kind, tail[len(tail) - size :]))
        end -= size
    return Layout(leading, data[start:end], trailing)


def had_id3v1(layout):
    """An update brings an ID3v1 tag the file had up to date, configured or not."""
    return any(kind == "ID3v1" for kind, _ in layout.trailing)


def timestamp(text):
    """A timestamp in one form: mutagen's v2.3 conversion adds ":00" seconds that TIME never had."""
    text = text.replace(" ", "T")
    return re.sub(r"(T\d\d:\d\d):00$", r"\1", text)


def frame_record(frame, joined, stored_version):
    """What a frame means, without its encoding or version: (key, value) for comparing."""
    kind = frame.FrameID
    if kind == "TXXX" and stored_version == 3 and frame.desc in V24_ONLY_TEXT:
        kind = frame.desc
    if kind == "TCON":
        values = list(frame.genres)
    elif kind in ("TDRC", "TDOR", "TDRL", "TDEN", "TDTG"):
        values = [timestamp(str(t)) for t in frame.text]
    elif kind in ("TIPL", "TMCL"):
        return ("people", kind, tuple(sorted(tuple(p) for p in frame.people)))
    elif kind == "APIC":
        return (kind, frame.mime, int(frame.type), frame.desc, bytes(frame.data))
    elif kind == "PRIV":
        return (kind, frame.owner, bytes(frame.data))
    elif kind == "POPM":
        return (kind, frame.email, frame.rating, getattr(frame, "count", 0))
    elif kind in ("COMM", "USLT"):
        text = frame.text if isinstance(frame.text, str) else V23_SEPARATOR.join(frame.text)
        return (kind, frame.lang, frame.desc, text)
    elif kind == "TXXX":
        values = list(frame.text)
        kind = "TXXX:" + frame.desc
    elif kind.startswith("W"):
        return (kind, getattr(frame, "desc", ""), frame.url)
    elif hasattr(frame, "text"):
        values = [str(t) for t in frame.text]
    else:
        return (kind, repr(frame))
    if joined:
        values = [V23_SEPARATOR.join(values)]
    return (kind, tuple(values))


def meaning(tags, joined):
    """The frames of a tag read through mutagen's upgrade to v2.4, as a multiset of records."""
    records = collections.Counter()
    people = []
    for frame in tags.values():
        record = frame_record(frame, joined, tags.version[1])
        if record[0] == "people" and joined:
            people.extend(record[2])  # v2.3 has one list for both kinds of people
        else:
            records[record] += 1
    if people:
        records[("people", tuple(sorted(people)))] += 1
    return records


def check_raw_frames(path, version):
    """The frames as stored: ids and text encodings that the version defines."""
    raw = ID3(path, translate=False)
    if raw.version != (2, version, 0):
        fail("mutagen reads version %s, expected 2.%d" % (".".join(map(str, raw.version)), version))
    banned = V24_ONLY_FRAMES if version == 3 else V23_ONLY_FRAMES
    # The ids as stored: mutagen leaves out the frames it does not know (EQUA).
    with open(path, "rb") as f:
        data = f.read()
    for fid, _, _ in raw_frames(data[: id3v2_size(data)]):
        if fid in banned:
            fail("frame %s is not a v2.%d frame" % (fid, version))
    for frame in raw.values():
        encoding = getattr(frame, "encoding", None)
        if version == 3 and encoding is not None and int(encoding) not in (0, 1):
            fail("frame %s has text encoding %d in a v2.3 tag" % (frame.HashKey, int(encoding)))


def exiftool(path):
    """exiftool's reading of a file's ID3 (with Lyrics3) and APE groups. -G1:4 adds copy
    numbers, so that a second frame of the same kind (two TXXX) survives in the JSON object.
    One process per file: what exiftool reads in one file depends on the files it read before
    (after a v2.4 tag it reads TSOP in v2.3 tags too)."""
    out = subprocess.run(
        ["exiftool", "-j", "-a", "-G1:4", "-u", "-ID3:all", "-APE:all", path],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    pairs = json.loads(out)[0]
    tags = collections.Counter()
    for key, value in pairs.items():
        if key == "SourceFile":
            continue
        parts = key.split(":")
        tags[(parts[0], parts[-1], str(value))] += 1
    return tags


# exiftool's names for the v2.4-only text frames that travel as TXXX in v2.3.
V24_ONLY_EXIF_NAMES = {"TMOO": "Mood", "TPRO": "ProducedNotice", "TSST": "SetSubtitle",
                       "TDEN": "EncodingTime", "TDRL": "ReleaseTime", "TDTG": "TaggingTime"}
# What exiftool cannot see after a correct update: the volume and equalisation frames that the
# other version keeps losslessly (checked byte for byte from the stored frames instead), and
# the image format field of v2.2's PIC, which APIC replaces with a MIME type.
EXIF_NOT_CARRIED = {"RelativeVolumeAdjustment", "ID3_RVAD", "ID3_RVA2", "ID3_EQUA", "ID3_EQU2",
                    "Equalization", "PictureFormat"}


def exif_meaning(tags, joined):
    """exiftool's ID3v2 tags without their version group, dates combined as v2.4 has them, and
    with joined (a v2.3 tag on either side) people of both kinds in one list."""
    out = collections.Counter()
    parts = {}
    people = []
    for (group, name, value), n in tags.items():
        if not group.startswith("ID3v2"):
            continue
        if name in ("Year", "Date", "Time"):
            parts[name] = value
            continue
        if name == "OriginalReleaseYear":
            name = "OriginalReleaseTime"
        if name in ("InvolvedPeople", "MusicianCredits") and joined:
            people.extend(value.split("/"))
            continue
        m = re.match(r"\((TMOO|TPRO|TSST|TDEN|TDRL|TDTG)\) (.*)$", value, re.S)
        if name == "UserDefinedText" and group == "ID3v2_3" and m:
            name, value = V24_ONLY_EXIF_NAMES[m.group(1)], m.group(2)
            if name.endswith("Time"):  # exiftool's form of a v2.4 timestamp
                value = value.replace("-", ":").replace("T", " ")
        if name in ("RecordingTime", "OriginalReleaseTime"):
            value = re.sub(r"( \d\d:\d\d):00$", r"\1", value)
        if name == "PerformerSortOrder" and joined:
            continue  # exiftool reads TSOP only in v2.4 tags
        if name == "Genre":
            # exiftool shows v2.3 genre references as "(Rock)(Grunge)Remix", values as "A/B".
            m = re.match(r"((?:\([^)]*\))+)(.*)$", value, re.S)
            if m:
                value = "/".join(re.findall(r"\(([^)]*)\)", m.group(1)) + ([m.group(2)] if m.group(2) else []))
        out[(name, value)] += n
    if parts:
        stamp = parts.get("Year", "")
        if "Date" in parts:
            d = parts["Date"].zfill(4)
            stamp += ":%s:%s" % (d[2:], d[:2])
            if "Time" in parts:
                t = parts["Time"].zfill(4)
                stamp += " %s:%s" % (t[:2], t[2:])
        out[("RecordingTime", stamp)] += 1
    if people:
        pairs = sorted(zip(people[0::2], people[1::2]))
        out[("People", repr(pairs))] += 1
    return out


def compare(label, expected, actual):
    for record in sorted(set(expected) | set(actual), key=repr):
        if expected[record] != actual[record]:
            shown = repr(record)[:120]
            fail("%s: %s %d times before, %d times after" % (label, shown, expected[record], actual[record]))


def latin1_field(text, width):
    projected = "".join(c if ord(c) < 256 else "?" for c in text)
    return projected[:width].rstrip(" ")


def check_id3v1(found, tags):
    """ID3v1 holds the ID3v2 text cut to its fields, in Latin-1 ('?' for what it cannot hold);
    of several values, the first or all of them joined."""

    def allowed(frame_id, width):
        frame = tags.get(frame_id)
        if frame is None:
            return {""}
        values = [str(t) for t in frame.text]
        first = values[0].split(V23_SEPARATOR)[0]  # a v2.3 frame's values are joined
        return {latin1_field(v, width) for v in (values[0], first, V23_SEPARATOR.join(values))}

    year = str(tags["TDRC"].text[0])[:4] if "TDRC" in tags else ""
    # ID3v1 holds the track as a number: "07" is 7.
    track = str(tags["TRCK"].text[0]).split("/")[0].lstrip("0") if "TRCK" in tags else ""
    comments = {latin1_field(str(c.text[0]), 28) for c in tags.getall("COMM")} | {""}
    genre = tags["TCON"].genres[0] if "TCON" in tags and tags["TCON"].genres else ""
    expected = {
        "Title": allowed("TIT2", 30),
        "Artist": allowed("TPE1", 30),
        "Album": allowed("TALB", 30),
        "Year": {year},
        "Track": {track},
        # exiftool's "None" is genre 255; of a v2.3 genre list, the first is enough.
        "Genre": {genre, genre.split(V23_SEPARATOR)[0]} if genre else {"", "None"},
        "Comment": comments,
    }
    for name, values in expected.items():
        if found.get(name, "") not in values:
            fail("ID3v1 %s is %r, expected one of %r" % (name, found.get(name), sorted(values)))


def check_audio(after, audio, v1):
    start = id3v2_size(after)
    body = after[start:]
    if not body.startswith(audio):
        fail("the audio bytes after the %d-byte ID3v2 tag differ from the original" % start)
        return
    rest = body[len(audio):]
    if v1:
        if len(rest) != 128 or rest[:3] != b"TAG":
            fail("expected exactly an ID3v1 tag after the audio, found %d bytes" % len(rest))
    elif rest:
        fail("%d bytes follow the audio (%r...)" % (len(rest), rest[:8]))


def check_written(after_path, after_data, audio, version, v1, exif_after, after_tags):
    """What holds for every updated file: the configured version and nothing else, the audio
    untouched, ID3v1 only when configured or the file had one (v1), and then in step with the
    ID3v2 tag."""
    if after_data[:3] != b"ID3" or after_data[3] != version:
        fail("the file does not start with an ID3v2.%d header" % version)
        return False
    check_audio(after_data, audio, v1)
    check_raw_frames(after_path, version)
    groups = {group for group, _, _ in exif_after}
    if "ID3v2_%d" % version not in groups or any(
        g not in ("ID3v2_%d" % version, "ID3v1") for g in groups
    ):
        fail("exiftool finds the groups %s, expected ID3v2_%d" % (sorted(groups), version))
    v1_found = {name: value for group, name, value in exif_after if group == "ID3v1"}
    if v1 and not v1_found:
        fail("exiftool finds no ID3v1 tag although it was configured or in the file")
    elif not v1 and v1_found:
        fail("exiftool finds an ID3v1 tag although none was configured or in the file: %r" % v1_found)
    if v1_found:
        check_id3v1(v1_found, after_tags)
    return True


def check_updated(before_path, after_path, audio_path, version, v1):
    after_data, audio = read_file(after_path), read_file(audio_path)
    exif_before, exif_after = exiftool(before_path), exiftool(after_path)
    # mutagen would add the ID3v1 fields it finds no frame for; ID3v1 is checked on its own.
    before_tags = ID3(before_path, load_v1=False)
    after_tags = ID3(after_path, load_v1=False) if after_data[:3] == b"ID3" else None
    v1 = v1 or had_id3v1(file_layout(read_file(before_path)))
    if not check_written(after_path, after_data, audio, version, v1, exif_after, after_tags):
        return
    joined = version == 3 or before_tags.version[1] == 3
    compare("mutagen", meaning(before_tags, joined), meaning(after_tags, joined))
    pictures = [f for f in after_tags.getall("APIC")]
    if not pictures or any(not bytes(p.data).startswith(b"\x89PNG\r\n\x1a\n") for p in pictures):
        fail("mutagen finds no PNG picture")
    compare("exiftool", exif_meaning(exif_before, joined), exif_meaning(exif_after, joined))
    picture = subprocess.run(
        ["exiftool", "-b", "-ID3v2_%d:Picture" % version, after_path], check=True, capture_output=True
    ).stdout
    if picture != bytes(pictures[0].data if pictures else b"") or not picture:
        fail("exiftool's picture bytes differ from the picture's (%d bytes)" % len(picture))


def check_removed(after_path, audio, left):
    """AFTER is the audio and nothing else; left is exiftool's reading of it."""
    after = read_file(after_path)
    if after != audio:
        fail("the file (%d bytes) is not the bare audio (%d bytes)" % (len(after), len(audio)))
    try:
        ID3(after_path)
        fail("mutagen still finds an ID3 tag")
    except ID3NoHeaderError:
        pass
    try:
        APEv2(after_path)
        fail("mutagen still finds an APEv2 tag")
    except APENoHeaderError:
        pass
    if left:
        fail("exiftool still finds tags: %r" % sorted(left))


# What a real-world file holds, tag by tag, read without our codec: mutagen's ID3 and APEv2
# readers, mutagen's ID3v1 parser, and the small Lyrics3 and raw-frame readers below. After an
# update every element is in the new ID3v2 tag: ID3v2 wins, APEv2 fills what it lacks, Lyrics3
# next (its fields are the long forms of ID3v1's), ID3v1 last.

# Frames with the same meaning under another id in the other version; v2.2's RVA and EQU share
# the bodies of v2.3's RVAD and EQUA and are read under those ids.
VERSION_PAIRS = {"RVAD": "RVA2", "RVA2": "RVAD", "EQUA": "EQU2", "EQU2": "EQUA"}
V22_IDS = {"RVA": "RVAD", "EQU": "EQUA", "COM": "COMM", "ULT": "USLT"}
ONE_VALUE = {"TRCK", "TPOS", "TDRC", "TYER", "TDAT", "TIME", "TORY", "TDOR", "TLEN", "TBPM", "TSIZ"}
APE_NAMES = {
    "title": "TIT2",
    "artist": "TPE1",
    "album": "TALB",
    "year": "TDRC",
    "track": "TRCK",
    "genre": "TCON",
    "composer": "TCOM",
    "disc": "TPOS",
}
APE_COVERS = {"cover art (other)": 0, "cover art (icon)": 1, "cover art (front)": 3, "cover art (back)": 4,
              "cover art (leaflet)": 5, "cover art (media)": 6, "cover art (artist)": 8}
LYRICS3_NAMES = {"ETT": "TIT2", "EAR": "TPE1", "EAL": "TALB"}


def raw_frames(tag):
    """(id, flags, body) of each frame of an ID3v2 tag as stored, for what mutagen folds
    together (frames with one key) or does not know (EQUA). Ends at padding or the tag's end;
    an extended-header flag with a frame right behind the header is taken as mutagen takes it."""
    version, flags = tag[3], tag[5]
    if flags & 0x80 and version < 4:
        tag = tag[:10] + tag[10:].replace(b"\xff\x00", b"\xff")
    head, id_size = (6, 3) if version == 2 else (10, 4)
    pos, end = 10, len(tag) - (10 if version == 4 and flags & 0x10 else 0)
    if flags & 0x40 and version > 2 and not re.match(rb"[A-Z0-9]{4}", tag[10:14]):
        pos += syncsafe(tag[10:14]) if version == 4 else 4 + struct.unpack(">I", tag[10:14])[0]
    frames = []
    while pos + head <= end and re.match(rb"[A-Z0-9]{%d}" % id_size, tag[pos : pos + id_size]):
        fid = tag[pos : pos + id_size].decode()
        if version == 2:
            fid, size, fflags = V22_IDS.get(fid, fid), int.from_bytes(tag[pos + 3 : pos + 6], "big"), 0
        else:
            size_bytes = tag[pos + 4 : pos + 8]
            size = syncsafe(size_bytes) if version == 4 else struct.unpack(">I", size_bytes)[0]
            fflags = struct.unpack(">H", tag[pos + 8 : pos + 10])[0]
        frames.append((fid, fflags, tag[pos + head : pos + head + size]))
        pos += head + size
    return frames


def split_text(encoding, data):
    """The first terminated text of an ID3v2 body and the rest."""
    if encoding in (1, 2):
        for i in range(0, len(data) - 1, 2):
            if data[i : i + 2] == b"\0\0":
                return data[:i], data[i + 2 :]
        return data, b""
    head, _, rest = data.partition(b"\0")
    return head, rest


def decode(encoding, data):
    return data.decode(("latin-1", "utf-16", "utf-16-be", "utf-8")[encoding], "replace").rstrip("\0")


def comment_frames(frames):
    """(id, lang, desc, text) of every COMM and USLT frame stored as plain bytes."""
    found = set()
    for fid, fflags, body in frames:
        if fid in ("COMM", "USLT") and not fflags & 0x00CD and body and body[0] < 4:
            desc, text = split_text(body[0], body[4:])
            found.add((fid, body[1:4].decode("latin-1"), decode(body[0], desc), decode(body[0], text)))
    return found


def lyrics3_fields(block):
    """Lyrics3v2's fields by id, or Lyrics3v1's lyrics as LYR."""
    if block.endswith(b"LYRICSEND"):
        return {"LYR": block[11:-9].decode("latin-1")}
    fields, pos, end = {}, 11, len(block) - 15
    while pos + 8 <= end:
        key, size = block[pos : pos + 3].decode("latin-1"), int(block[pos + 3 : pos + 8])
        fields[key] = block[pos + 8 : pos + 8 + size].decode("latin-1")
        pos += 8 + size
    return fields


def lines(text):
    return text.replace("\r\n", "\n")


class Elements:
    """What the updated file must hold: records as meaning() gives them for the ID3v2 tag,
    matchers for what a lower tag fills in, and byte strings that must be in the new tag."""

    def __init__(self, joined):
        self.joined = joined
        self.needed = []  # (label, matcher)
        self.covered = set()  # names the higher tags gave
        self.exact_names = set()  # names whose value must not change: any other value is damage
        self.kept_bytes = []  # (label, bytes) that must be in the new tag as they are

    def add_record(self, record):
        self.needed.append((repr(record)[:100], lambda r, record=record: r == record))
        self.covered.add(name_of(record))
        self.exact_names.add(name_of(record))

    def fill(self, label, name, matcher):
        if name not in self.covered:
            self.needed.append((label, matcher))
            self.covered.add(name)

    def fill_text(self, source, fid, values):
        values = [v for v in values if v]
        if not values:
            return
        if fid == "TDRC":
            values = [timestamp(v) for v in values]
        if fid == "TCON":
            values = list(TCON(text=values).genres)
        if self.joined:
            values = [V23_SEPARATOR.join(values)]
        record = (fid, tuple(values))
        self.fill("%s %s=%r" % (source, fid, values), fid, lambda r: r == record)

    def fill_comment(self, source, kind, text):
        if text:
            self.fill("%s %s %r" % (source, kind, text[:40]), (kind, ""),
                      lambda r: r[0] == kind and lines(r[3]) == lines(text))


def name_of(record):
    """The name a record answers to when tags are merged."""
    if record[0] in ("COMM", "USLT"):
        return (record[0], record[2])
    if record[0] == "APIC":
        return ("APIC", record[2])
    if record[0].startswith("TXXX:"):
        return record[0].lower()
    return record[0]


def corpus_elements(before, layout, version, via_v23, exif_before):
    """The elements of the source file, in the order of precedence."""
    id3 = None
    if layout.leading:
        id3 = ID3(before, load_v1=False)
    joined = version == 3 or via_v23 or (id3 is not None and id3.version[1] == 3)
    elements = Elements(joined)
    if id3 is not None:
        for record in meaning(id3, joined):
            if record[0] not in VERSION_PAIRS:
                elements.add_record(record)
    # mutagen reads the first ID3v2 tag only; each one behind it fills what those before lack.
    for _, tag in layout.leading[1:]:
        with tempfile.NamedTemporaryFile(suffix=".mp3") as alone:
            alone.write(tag + layout.audio)
            alone.flush()
            for record in meaning(ID3(alone.name, load_v1=False), joined):
                if record[0] not in VERSION_PAIRS:
                    elements.fill(repr(record)[:100], name_of(record), lambda r, record=record: r == record)
    try:
        ape = APEv2(before)
    except APENoHeaderError:
        ape = {}
    for key, value in ape.items():
        lower = key.lower()
        if value.kind == BINARY and lower in APE_COVERS:
            image = value.value.partition(b"\0")[2]
            kind = APE_COVERS[lower]
            elements.fill("APEv2 %s" % key, ("APIC", kind),
                          lambda r, kind=kind, image=image: r[0] == "APIC" and r[2] == kind and r[4] == image)
        elif value.kind == BINARY:
            elements.kept_bytes.append(("APEv2 binary item %s" % key, value.value))
        elif value.kind == EXTERNAL:
            elements.kept_bytes.append(("APEv2 locator %s" % key, value.value.encode()))
        elif lower in APE_NAMES:
            elements.fill_text("APEv2", APE_NAMES[lower], list(value))
        elif lower == "comment":
            elements.fill_comment("APEv2", "COMM", str(value))
        elif lower in ("lyrics", "unsyncedlyrics"):
            elements.fill_comment("APEv2", "USLT", str(value))
        else:
            values = list(value)
            if joined:
                values = [V23_SEPARATOR.join(values)]
            record = ("TXXX:" + key, tuple(values))
            elements.fill("APEv2 %s=%r" % (key, values), record[0].lower(), lambda r, record=record: r == record)
    for kind, block in layout.trailing:
        if kind.startswith("Lyrics3"):
            fields = lyrics3_fields(block)
            for field, fid in LYRICS3_NAMES.items():
                elements.fill_text("Lyrics3 " + field, fid, [fields.get(field, "")])
            elements.fill_comment("Lyrics3 LYR", "USLT", fields.get("LYR", ""))
            elements.fill_comment("Lyrics3 INF", "COMM", fields.get("INF", ""))
            for field in ("AUT", "IMG"):
                if fields.get(field):
                    elements.kept_bytes.append(("Lyrics3 " + field, fields[field].encode("latin-1")))
    for kind, block in layout.trailing:
        if kind == "ID3v1":
            fields = id3v1_fields(block)
            for fid, value in fields.items():
                if fid == "COMM":
                    elements.fill_comment("ID3v1", "COMM", value)
                else:
                    elements.fill_text("ID3v1", fid, [value])
            # exiftool reads ID3v1 only as the file's last 128 bytes.
            if block != layout.trailing[-1][1]:
                continue
            seen = {name: value for group, name, value in exif_before if group == "ID3v1"}
            for fid, name in (("TIT2", "Title"), ("TPE1", "Artist"), ("TALB", "Album"), ("COMM", "Comment")):
                if fields.get(fid, "") != seen.get(name, ""):
                    fail("the ID3v1 readers disagree on the source's %s: %r, exiftool %r"
                         % (name, fields.get(fid, ""), seen.get(name, "")))
    return elements


def id3v1_fields(block):
    """An ID3v1 tag's fields under their frame ids. Not mutagen's parser: it takes the last
    comment byte of an ID3v1.0 tag (30 characters of comment) for a track number."""

    def field(data):
        return data.split(b"\0", 1)[0].decode("latin-1").rstrip(" ")

    fields = {"TIT2": field(block[3:33]), "TPE1": field(block[33:63]), "TALB": field(block[63:93]),
              "TDRC": field(block[93:97]), "COMM": field(block[97:127])}
    if block[125] == 0 and block[126] != 0:  # ID3v1.1: a track number after the comment's NUL
        fields["COMM"], fields["TRCK"] = field(block[97:125]), str(block[126])
    if block[127] != 255:
        fields["TCON"] = str(block[127])
    return {fid: value for fid, value in fields.items() if value}


def check_version_frames(raw_before, raw_after, after_tag, version):
    """A volume or equalisation frame stays as it is where the version has its id, and where
    it has not, is converted to the version's own frame or kept byte for byte."""
    after_bodies = collections.defaultdict(list)
    for fid, _, body in raw_after:
        after_bodies[fid].append(body)
    banned = V24_ONLY_FRAMES if version == 3 else V23_ONLY_FRAMES
    for fid, _, body in raw_before:
        if fid not in VERSION_PAIRS:
            continue
        if fid not in banned:
            if body not in after_bodies[fid]:
                fail("%s (%d bytes) is not kept as it was" % (fid, len(body)))
        elif not after_bodies[VERSION_PAIRS[fid]] and body not in after_tag:
            fail("%s, which v2.%d lacks, is neither %s nor kept" % (fid, version, VERSION_PAIRS[fid]))


def check_corpus_updated(before, after, exif_after, version, v1, via_v23):
    before_data, after_data = read_file(before), read_file(after)
    layout = file_layout(before_data)
    after_tags = ID3(after, load_v1=False) if after_data[:3] == b"ID3" else None
    v1 = v1 or had_id3v1(layout)
    if not check_written(after, after_data, layout.audio, version, v1, exif_after, after_tags):
        return
    raw_before = [f for _, tag in layout.leading for f in raw_frames(tag)]
    after_tag = file_layout(after_data).leading[0][1]
    raw_after = raw_frames(after_tag)
    exif_before = exiftool(before)
    elements = corpus_elements(before, layout, version, via_v23, exif_before)
    found = meaning(after_tags, elements.joined)
    for label, matcher in elements.needed:
        if not any(matcher(r) for r in found):
            fail("lost or changed: %s" % label)
    for record, count in found.items():
        if count > 1:
            fail("%d copies of %r" % (count, repr(record)[:100]))
        if name_of(record) in elements.exact_names and not any(m(record) for _, m in elements.needed):
            fail("a value no source had: %s" % repr(record)[:100])
    for label, data in elements.kept_bytes:
        if data not in after_tag:
            fail("not kept byte for byte: %s (%d bytes)" % (label, len(data)))
    for fid in ONE_VALUE:
        for frame in after_tags.getall(fid):
            if len(frame.text) != 1:
                fail("%s holds %d values: %r" % (fid, len(frame.text), [str(t) for t in frame.text][:8]))
    count = collections.Counter((fid, body) for fid, _, body in raw_after)
    for (fid, _), n in count.items():
        if n > 1:
            fail("%d identical %s frames" % (n, fid))
    missing = comment_frames(raw_before) - comment_frames(raw_after)
    for fid, lang, desc, text in sorted(missing):
        # A version change may re-encode; what must never happen is two texts joined into one.
        if not any(t == text for f, _, d, t in comment_frames(raw_after) if f == fid and d == desc):
            fail("the %s frame %r is not a frame of its own" % (fid, text[:40]))
    check_version_frames(raw_before, raw_after, after_tag, version)
    # exiftool's own reading of the source's ID3v2 tag must be found in the new one.
    exif_found = exif_meaning(exif_after, elements.joined)
    for record in exif_meaning(exif_before, elements.joined):
        if record not in exif_found and record[0] not in EXIF_NOT_CARRIED:
            fail("exiftool: %s before, not after" % repr(record)[:100])


def corpus(mode, before_dir, after_dir, version, v1, via_v23, names):
    """Checks every corpus file in after_dir against its source in before_dir; via_v23: the
    file was a v2.3 file in between, whose values are joined."""
    bad = 0
    for name in names:
        del failures[:]
        before, after = os.path.join(before_dir, name), os.path.join(after_dir, name)
        exif_after = exiftool(after)
        if mode == "updated":
            check_corpus_updated(before, after, exif_after, version, v1, via_v23)
        else:
            check_removed(after, file_layout(read_file(before)).audio, exif_after)
        print("%s %s" % ("FAILED" if failures else "checked", name))
        for text in failures:
            print("  " + text)
        bad += bool(failures)
    return bad


def describe(frame):
    if frame.FrameID == "APIC":
        return "%s, %d bytes, type %d %r" % (frame.mime, len(frame.data), int(frame.type), frame.desc)
    if frame.FrameID in ("PRIV", "POPM", "UFID", "MCDI"):
        return repr(frame)[:70]
    return str(frame).replace("\n", " / ").replace("\x00", " / ")


def show(path):
    data = read_file(path)
    trailing = []
    if data[-128:-125] == b"TAG":
        trailing.append("an ID3v1 tag")
    try:
        APEv2(path)
        trailing.append("an APEv2 tag")
    except APENoHeaderError:
        pass
    try:
        tags = ID3(path, translate=False, load_v1=False)
    except ID3NoHeaderError:
        tags = None
    head = "ID3v2.%d, %d frames" % (tags.version[1], len(tags)) if tags else "no ID3v2 tag"
    tail = " and ".join(trailing) if trailing else "no tag"
    print("   mutagen: %s; %s at the end; %d bytes" % (head, tail, len(data)))
    for frame in tags.values() if tags else []:
        print("     %-22s %s" % (frame.HashKey[:22], describe(frame)))


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "show":
        for path in args[1:]:
            show(path)
        return
    if len(args) >= 6 and args[0] == "corpus" and args[1] in ("updated", "removed"):
        global quiet_failures
        quiet_failures = True
        mode, before_dir, after_dir, version, v1 = args[1:6]
        via_v23 = "--via-v23" in args[6:]
        names = [a for a in args[6:] if a != "--via-v23"]
        sys.exit(1 if corpus(mode, before_dir, after_dir, int(version), v1 == "1", via_v23, names) else 0)
    if len(args) >= 5 and args[0] == "updated":
        check_updated(args[1], args[2], args[3], int(args[4]), "--v1" in args[5:])
        what = args[2]
    elif len(args) == 3 and args[0] == "removed":
        check_removed(args[1], read_file(args[2]), exiftool(args[1]))
        what = args[1]
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(1)
    print("checked: %s" % what)


if __name__ == "__main__":
    main()
