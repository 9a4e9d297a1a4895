#!/usr/bin/python3
"""Checks an MP3 file after the tag job with two independent readers, mutagen and exiftool.

  mp3_check.py updated BEFORE AFTER AUDIO VERSION [--v1]
      AFTER is BEFORE with its tags rewritten as ID3v2.VERSION: every frame of BEFORE is there
      with the same value (v2.3's TYER/TDAT/TIME, TORY and IPLS as their v2.4 equivalents, the
      frames v2.3 lacks as TXXX named by their id), the picture's bytes are identical, the audio
      bytes are those of AUDIO, and an ID3v1 tag follows them only with --v1.
  mp3_check.py removed AFTER AUDIO
      AFTER is AUDIO byte for byte: no ID3v2, ID3v1 or APEv2 tag is left, and neither reader
      finds one.
  mp3_check.py show FILE...
      What mutagen reads in each file, one frame a line (for the demo).

Prints one line per failed check and exits 1 if there was any. Run with /usr/bin/python3.
"""
import collections
import json
import re
import subprocess
import sys

from mutagen.apev2 import APEv2, APENoHeaderError
from mutagen.id3 import ID3, ID3NoHeaderError

# Text frames that v2.4 defines and v2.3 does not: in a v2.3 tag they travel as TXXX frames
# whose description is the frame id.
V24_ONLY_TEXT = {"TMOO", "TPRO", "TSST", "TDEN", "TDRL", "TDTG"}
V24_ONLY_FRAMES = V24_ONLY_TEXT | {"TDRC", "TDOR", "TIPL", "TMCL", "ASPI", "EQU2", "RVA2", "SEEK", "SIGN"}
V23_ONLY_FRAMES = {"TYER", "TDAT", "TIME", "TORY", "IPLS", "TRDA", "TSIZ"}
# v2.3 has no multiple values: a v2.4 list is written joined with "/".
V23_SEPARATOR = "/"

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def id3v2_size(data):
    """Bytes of a leading ID3v2 tag, from its own header: syncsafe size, footer flag."""
    if len(data) < 10 or data[:3] != b"ID3":
        return 0
    size = 0
    for b in data[6:10]:
        size = (size << 7) | (b & 0x7F)
    footer = 10 if data[3] == 4 and data[5] & 0x10 else 0
    return 10 + size + footer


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
    for frame in raw.values():
        if frame.FrameID in banned:
            fail("frame %s is not a v2.%d frame" % (frame.FrameID, version))
        encoding = getattr(frame, "encoding", None)
        if version == 3 and encoding is not None and int(encoding) not in (0, 1):
            fail("frame %s has text encoding %d in a v2.3 tag" % (frame.HashKey, int(encoding)))


def exiftool(path):
    """exiftool's reading of the ID3 groups. -G1:4 adds copy numbers, so that a second frame
    of the same kind (two TXXX) survives in the JSON object."""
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
            name, value = {"TMOO": "Mood"}.get(m.group(1), m.group(1)), m.group(2)
        if name in ("RecordingTime", "OriginalReleaseTime"):
            value = re.sub(r"( \d\d:\d\d):00$", r"\1", value)
        if name == "PerformerSortOrder" and joined:
            continue  # exiftool reads TSOP only in v2.4 tags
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
        return {latin1_field(values[0], width), latin1_field(V23_SEPARATOR.join(values), width)}

    year = str(tags["TDRC"].text[0])[:4] if "TDRC" in tags else ""
    track = str(tags["TRCK"].text[0]).split("/")[0] if "TRCK" in tags else ""
    comments = {latin1_field(str(c.text[0]), 28) for c in tags.getall("COMM")} | {""}
    expected = {
        "Title": allowed("TIT2", 30),
        "Artist": allowed("TPE1", 30),
        "Album": allowed("TALB", 30),
        "Year": {year},
        "Track": {track},
        "Genre": {tags["TCON"].genres[0]} if "TCON" in tags else {""},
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


def check_updated(before_path, after_path, audio_path, version, v1):
    before_data, after_data = read_file(before_path), read_file(after_path)
    audio = read_file(audio_path)
    if after_data[:3] != b"ID3" or after_data[3] != version:
        fail("the file does not start with an ID3v2.%d header" % version)
        return
    check_audio(after_data, audio, v1)

    check_raw_frames(after_path, version)
    # mutagen would add the ID3v1 fields it finds no frame for; ID3v1 is checked on its own below.
    before_tags, after_tags = ID3(before_path, load_v1=False), ID3(after_path, load_v1=False)
    joined = version == 3 or before_tags.version[1] == 3
    compare("mutagen", meaning(before_tags, joined), meaning(after_tags, joined))
    pictures = [f for f in after_tags.getall("APIC")]
    if not pictures or any(not bytes(p.data).startswith(b"\x89PNG\r\n\x1a\n") for p in pictures):
        fail("mutagen finds no PNG picture")

    exif_before, exif_after = exiftool(before_path), exiftool(after_path)
    groups = {group for group, _, _ in exif_after}
    if "ID3v2_%d" % version not in groups or any(
        g.startswith("ID3v2") and g != "ID3v2_%d" % version for g in groups
    ):
        fail("exiftool finds the groups %s, expected ID3v2_%d" % (sorted(groups), version))
    compare("exiftool", exif_meaning(exif_before, joined), exif_meaning(exif_after, joined))
    picture = subprocess.run(
        ["exiftool", "-b", "-ID3v2_%d:Picture" % version, after_path], check=True, capture_output=True
    ).stdout
    if picture != bytes(pictures[0].data if pictures else b"") or not picture:
        fail("exiftool's picture bytes differ from the picture's (%d bytes)" % len(picture))
    if any(g == "APE" for g in groups) and not any(g == "APE" for g, _, _ in exif_before):
        fail("an APEv2 tag appeared")

    v1_found = {name: value for group, name, value in exif_after if group == "ID3v1"}
    if v1 and not v1_found:
        fail("exiftool finds no ID3v1 tag although it was configured")
    elif not v1 and v1_found:
        fail("exiftool finds an ID3v1 tag although none was configured: %r" % v1_found)
    if v1_found:
        check_id3v1(v1_found, after_tags)

def check_removed(after_path, audio_path):
    after, audio = read_file(after_path), read_file(audio_path)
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
    left = exiftool(after_path)
    if left:
        fail("exiftool still finds tags: %r" % sorted(left))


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
    if len(args) >= 5 and args[0] == "updated":
        check_updated(args[1], args[2], args[3], int(args[4]), "--v1" in args[5:])
        what = args[2]
    elif len(args) == 3 and args[0] == "removed":
        check_removed(args[1], args[2])
        what = args[1]
    else:
        sys.exit(__doc__)
    if failures:
        sys.exit(1)
    print("checked: %s" % what)


if __name__ == "__main__":
    main()
