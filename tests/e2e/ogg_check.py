#!/usr/bin/python3
"""Judges Ogg Vorbis and Opus files after the tag job without our code: the pages by a reader of
this script's own (every CRC, one serial number, sequence numbers without gaps, the audio pages and
the identification and setup headers as they were), ogginfo and opusinfo (no error, no warning the
source did not have), mutagen and vorbiscomment (the same comments, vendor string and pictures, or
none after a removal) and the decoded audio (oggdec, opusdec).

Usage: ogg_check.py [--large] updated|removed SOURCE_DIR RESULT_DIR NAME...
--large, for files of many megabytes: the CRCs are left to ogginfo (which reports a page whose
CRC fails as a hole in the data) and the audio is not decoded; the audio pages are still
compared byte for byte.
Prints "checked NAME" or "FAILED NAME" and the reasons, one file after the other; exit status 1
when any file failed."""
import base64
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

from mutagen.flac import Picture
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        table.append(r & 0xFFFFFFFF)
    return table


TABLE = crc_table()


def crc(data):
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ TABLE[(c >> 24) ^ b]
    return c


def pages_of(data, check_crc=True):
    """Every page: its fields, lacing values, body and whether its CRC holds (taken as holding
    without check_crc). Raises ValueError for bytes that are no whole page."""
    pages, at = [], 0
    while at < len(data):
        if data[at:at + 4] != b"OggS" or len(data) - at < 27:
            raise ValueError("no page at byte %d" % at)
        flags = data[at + 5]
        granule, serial, sequence, stored = struct.unpack("<qIII", data[at + 6:at + 26])
        count = data[at + 26]
        lacing = list(data[at + 27:at + 27 + count])
        size = 27 + count + sum(lacing)
        if at + size > len(data):
            raise ValueError("the page at byte %d is cut short" % at)
        crc_ok = True
        if check_crc:
            raw = bytearray(data[at:at + size])
            raw[22:26] = b"\0\0\0\0"
            crc_ok = crc(bytes(raw)) == stored
        pages.append({"flags": flags, "granule": granule, "serial": serial, "sequence": sequence,
                      "lacing": lacing, "body": data[at + 27 + count:at + size],
                      "crc_ok": crc_ok, "offset": at})
        at += size
    return pages


def page_bytes(page, body=None, keep_lacing=False):
    """The page rendered with its CRC; with body, a page holding that one whole packet instead,
    or that part of a packet the page's own lacing values give (keep_lacing)."""
    lacing = page["lacing"]
    if body is None:
        body = page["body"]
    elif not keep_lacing:
        lacing = [255] * (len(body) // 255) + [len(body) % 255]
    raw = bytearray(b"OggS" + bytes([0, page["flags"]]) +
                    struct.pack("<qIII", page["granule"], page["serial"], page["sequence"], 0) +
                    bytes([len(lacing)]) + bytes(lacing) + body)
    raw[22:26] = struct.pack("<I", crc(bytes(raw)))
    return bytes(raw)


def packets_of(pages):
    """The packets in order, each with the index of the page on which it ends."""
    packets, current = [], b""
    for index, page in enumerate(pages):
        at = 0
        for value in page["lacing"]:
            current += page["body"][at:at + value]
            at += value
            if value < 255:
                packets.append((current, index))
                current = b""
    return packets


def structure(data, problems, check_crc=True):
    """The header packets and the audio pages, or None when the pages are broken."""
    try:
        pages = pages_of(data, check_crc)
    except ValueError as e:
        problems.append(str(e))
        return None
    if not pages:
        problems.append("no pages")
        return None
    for i, page in enumerate(pages):
        if not page["crc_ok"]:
            problems.append("page %d: bad CRC" % i)
        if page["serial"] != pages[0]["serial"]:
            problems.append("page %d: another serial number" % i)
        if page["sequence"] != pages[0]["sequence"] + i:
            problems.append("page %d: sequence number %d" % (i, page["sequence"]))
        if bool(page["flags"] & 2) != (i == 0):
            problems.append("page %d: BOS flag" % i)
        if page["flags"] & 4 and i != len(pages) - 1:
            problems.append("page %d: EOS before the last page" % i)
    packets = packets_of(pages)
    count = 3 if packets and packets[0][0].startswith(b"\x01vorbis") else 2
    if len(packets) < count:
        problems.append("the header packets do not complete")
        return None
    last_header_page = packets[count - 1][1]
    return {"headers": [p for p, _ in packets[:count]], "audio": pages[last_header_page + 1:],
            "header_pages": pages[1:last_header_page + 1], "vorbis": count == 3}


def tool_complaints(command):
    """The error and warning lines of ogginfo or opusinfo, numbers taken out, and its status."""
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = run.stdout.decode("utf-8", "replace")
    lines = {re.sub(r"[0-9]+", "N", line.strip()) for line in text.splitlines()
             if re.search(r"warning|error", line, re.I)}
    return run.returncode, lines


def decoded(path, vorbis):
    command = ["oggdec", "-Q", "-o", "-", path] if vorbis else ["opusdec", "--quiet", path, "-"]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True).stdout


def picture_of(value):
    p = Picture(base64.b64decode(value))
    return (p.type, p.mime, p.desc, p.width, p.height, p.depth, p.colors, p.data)


def comments(fields):
    """Fields as the judge compares them: names in upper case, pictures by their fields, the old
    COVERART pair as the front cover it is."""
    out, covers, mimes = [], [], []
    for key, value in fields:
        key = key.upper()
        if key == "METADATA_BLOCK_PICTURE":
            out.append((key, picture_of(value)))
        elif key == "COVERART":
            covers.append(base64.b64decode(value))
        elif key == "COVERARTMIME":
            mimes.append(value)
        else:
            out.append((key, value))
    for i, data in enumerate(covers):
        out.append(("METADATA_BLOCK_PICTURE", (3, mimes[i] if i < len(mimes) else None, "",
                                                None, None, None, None, data)))
    return out


def image_numbers(data):
    """Width, height, depth and colour count as flac itself takes them from an image."""
    with tempfile.TemporaryDirectory() as work:
        image, wav, flac = (os.path.join(work, n) for n in ("image", "t.wav", "t.flac"))
        with open(image, "wb") as f:
            f.write(data)
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(b"\0\0" * 800)
        subprocess.run(["flac", "-s", "-f", "--picture=3||||" + image, "-o", flac, wav],
                       check=True, stderr=subprocess.DEVNULL)
        text = subprocess.run(["metaflac", "--list", "--block-type=PICTURE", flac],
                              stdout=subprocess.PIPE, check=True).stdout.decode()
    return tuple(int(re.search(r"^\s*%s: (\d+)" % k, text, re.M).group(1))
                 for k in ("width", "height", "depth", "colors"))


def same_field(e, a):
    """A picture keeps every field; one that came as the old COVERART pair, which states no
    numbers, gets its image's own."""
    if e[0] != a[0] or e[0] != "METADATA_BLOCK_PICTURE":
        return e == a
    e, a = e[1], a[1]
    if e[3] is not None:
        return e == a
    return (e[0], e[2], e[7]) == (a[0], a[2], a[7]) and e[1] in (None, a[1]) and \
        image_numbers(e[7]) == a[3:7]


def same_fields(expected, actual):
    return len(expected) == len(actual) and all(same_field(e, a)
                                                for e, a in zip(expected, actual))


def mutagen_tags(path, vorbis):
    f = (OggVorbis if vorbis else OggOpus)(path)
    return f.tags.vendor, comments(list(f.tags))


def vorbiscomment_tags(path):
    text = subprocess.run(["vorbiscomment", "-l", "-e", path], stdout=subprocess.PIPE,
                          check=True).stdout.decode("utf-8")
    fields = []
    for line in text.splitlines():
        key, _, value = line.partition("=")
        value = value.replace("\\n", "\n").replace("\\r", "\r").replace("\\0", "\0")
        fields.append((key, value.replace("\\\\", "\\")))
    return comments(fields)


def sort_key(item):
    """Pictures by type, description and data: their numbers may differ."""
    value = item[1]
    return (item[0], repr((value[0], value[2], value[7]) if isinstance(value, tuple) else value))


def check(mode, source, result, large=False):
    problems = []
    old_data, new_data = open(source, "rb").read(), open(result, "rb").read()
    old, new = structure(old_data, [], not large), structure(new_data, problems, not large)
    if new is None:
        return problems
    vorbis = new["vorbis"]
    if new["headers"][0] != old["headers"][0]:
        problems.append("the identification header changed")
    if vorbis and new["headers"][2] != old["headers"][2]:
        problems.append("the setup header changed")
    for page in new["header_pages"]:
        expected = 0 if any(v < 255 for v in page["lacing"]) else -1
        if page["granule"] != expected:
            problems.append("a header page has granule position %d" % page["granule"])
    keep = ("flags", "granule", "serial", "lacing", "body")
    if [tuple(str(p[k]) for k in keep) for p in new["audio"]] != \
            [tuple(str(p[k]) for k in keep) for p in old["audio"]]:
        problems.append("the audio pages changed")
    for tool in (["ogginfo"], ["opusinfo"]) if not vorbis else (["ogginfo"],):
        old_status, old_lines = tool_complaints(tool + [source])
        status, lines = tool_complaints(tool + [result])
        if status != 0 and old_status == 0:
            problems.append("%s fails" % tool[0])
        for line in sorted(lines - old_lines):
            problems.append("%s: %s" % (tool[0], line))
    if not large and decoded(result, vorbis) != decoded(source, vorbis):
        problems.append("the decoded audio differs")
    old_vendor, old_tags = mutagen_tags(source, vorbis)
    vendor, tags = mutagen_tags(result, vorbis)
    if vendor != old_vendor:
        problems.append("vendor %r, not %r" % (vendor, old_vendor))
    readers = [("mutagen", tags)]
    if vorbis:
        readers.append(("vorbiscomment", vorbiscomment_tags(result)))
    for reader, found in readers:
        if mode == "removed":
            if found:
                problems.append("%s finds %d fields after the removal" % (reader, len(found)))
            continue
        # An empty value removes its name in the tag job's elements: such a field goes.
        expected = sorted((t for t in old_tags if t[1] != ""), key=sort_key)
        actual = sorted(found, key=sort_key)
        if not same_fields(expected, actual):
            missing = [t for t in expected if t not in actual]
            extra = [t for t in actual if t not in expected]
            problems.append("%s: lost %s, gained %s" % (reader, [str(t)[:80] for t in missing],
                                                        [str(t)[:80] for t in extra]))
    if mode == "removed":
        header = b"".join(page_bytes(p) for p in new["header_pages"])
        for key, value in old_tags:
            text = value.encode("utf-8") if isinstance(value, str) else value[7]
            if len(text) >= 4 and text in header:
                problems.append("the removed %s is still in the header pages" % key)
    return problems


def main():
    args = sys.argv[1:]
    large = args[0] == "--large"
    mode, source_dir, result_dir, names = args[large], args[large + 1], args[large + 2], \
        args[large + 3:]
    failed = False
    for name in names:
        try:
            problems = check(mode, "%s/%s" % (source_dir, name), "%s/%s" % (result_dir, name),
                             large)
        except Exception as e:  # a reader that fails on the file is a verdict too
            problems = ["%s: %s" % (type(e).__name__, e)]
        print("%s %s" % ("FAILED" if problems else "checked", name))
        for problem in problems:
            print("   " + problem)
        failed = failed or bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
