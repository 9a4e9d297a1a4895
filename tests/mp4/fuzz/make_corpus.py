#!/usr/bin/python3
"""Writes the hostile corpus of the MP4 tag core's fuzz target into tests/mp4/corpus/: small
files built atom by atom, sound track and all, each bending one rule (atom sizes past the file, a
64-bit size, nesting 100 deep, data atoms that lie, chunk offsets past the file), and a few good
ones to start from. Usage: make_corpus.py [OUT_DIR]"""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "corpus")
os.makedirs(out, exist_ok=True)


def atom(kind, payload):
    return struct.pack(">I", len(payload) + 8) + kind + payload


def full(kind, payload):
    return atom(kind, b"\0\0\0\0" + payload)


def data(kind, value):
    return atom(b"data", struct.pack(">II", kind, 0) + value)


CHUNKS, CHUNK = 3, 40
MEDIA = bytes((i * 7) % 251 for i in range(CHUNKS * CHUNK))


def track(start, handler=b"soun", wide=False, length=CHUNK):
    mdhd = full(b"mdhd", struct.pack(">IIII", 0, 0, 44100, 88200) + b"\0\0\0\0")
    hdlr = full(b"hdlr", b"\0\0\0\0" + handler + b"\0" * 13)
    entry = atom(b"mp4a", b"\0" * 6 + b"\0\1" + b"\0" * 8 + struct.pack(">HH", 2, 16) + b"\0" * 4 +
                 struct.pack(">HH", 44100, 0))
    sizes = struct.pack(">II", 0, CHUNKS) + b"".join(struct.pack(">I", length) for _ in range(CHUNKS))
    fmt = ">Q" if wide else ">I"
    offsets = struct.pack(">I", CHUNKS) + b"".join(struct.pack(fmt, start + i * CHUNK)
                                                    for i in range(CHUNKS))
    stbl = atom(b"stbl", full(b"stsd", struct.pack(">I", 1) + entry) + full(b"stts", b"\0" * 4) +
                full(b"stsc", struct.pack(">IIII", 1, 1, 1, 1)) + full(b"stsz", sizes) +
                full(b"co64" if wide else b"stco", offsets))
    return atom(b"trak", full(b"tkhd", b"\0" * 80) +
                atom(b"mdia", mdhd + hdlr + atom(b"minf", atom(b"smhd", b"\0" * 8) + stbl)))


def ilst(*items):
    return atom(b"ilst", b"".join(items))


def udta(ilst_atom, after=b""):
    meta = full(b"meta", full(b"hdlr", b"\0\0\0\0mdirappl" + b"\0" * 9) + ilst_atom + after)
    return atom(b"udta", meta)


FTYP = atom(b"ftyp", b"M4A \0\0\0\0M4A isom")


def file(user=b"", moov_first=True, after_moov=b"", handler=b"soun", wide=False, extra=b""):
    def moov(start):
        return atom(b"moov", full(b"mvhd", b"\0" * 96) + track(start, handler, wide) + extra + user)
    mdat = atom(b"mdat", MEDIA)
    if moov_first:
        size = len(moov(0))
        return FTYP + moov(len(FTYP) + size + len(after_moov) + 8) + after_moov + mdat
    return FTYP + mdat + moov(len(FTYP) + 8) + after_moov


TAGS = ilst(atom(b"\xa9nam", data(1, b"Title")),
            atom(b"\xa9ART", data(1, b"a1") + data(2, "a2".encode("utf-16-be"))),
            atom(b"trkn", data(0, b"\0\0\0\3\0\x0c\0\0")), atom(b"disk", data(0, b"\0\0\0\1\0\2")),
            atom(b"tmpo", data(21, b"\0\x78")), atom(b"cpil", data(21, b"\1")),
            atom(b"gnre", data(0, b"\0\x12")), atom(b"covr", data(13, b"\xff\xd8\xff" + b"j" * 20)),
            atom(b"----", full(b"mean", b"com.apple.iTunes") + full(b"name", b"MOOD") + data(1, b"calm")))

cases = {
    "faststart_with_free.mp4": file(udta(TAGS, atom(b"free", b"\0" * 64))),
    "moov_last.mp4": file(udta(TAGS), moov_first=False),
    "free_after_moov.mp4": file(udta(TAGS), after_moov=atom(b"free", b"\0" * 40)),
    "no_user_data.mp4": file(),
    "co64_table.mp4": file(udta(TAGS), wide=True),
    "chapters_and_others.mp4": file(atom(b"udta", atom(b"chpl", b"\1" + b"\0" * 8) +
                                         full(b"meta", full(b"hdlr", b"\0" * 4 + b"mdir" + b"\0" * 9) +
                                              ilst(atom(b"\xa9nam", data(1, b"t"))) +
                                              atom(b"ID32", b"x") + atom(b"xml ", b"<x/>")) +
                                         atom(b"\xa9xyz", b"+1+2/") + b"\0\0\0\0")),
    "size_past_file.mp4": file(udta(TAGS))[:-5],
    "moov_size_past_file.mp4": FTYP + struct.pack(">I", 0x7fffffff) + b"moov" + b"\0" * 20,
    "wide_mdat.mp4": FTYP + struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 16 + len(MEDIA)) + MEDIA,
    "wide_size_past_file.mp4": FTYP + struct.pack(">I", 1) + b"free" + struct.pack(">Q", 1 << 40),
    "wide_size_below_header.mp4": FTYP + struct.pack(">I", 1) + b"free" + struct.pack(">Q", 9),
    "mdat_to_end.mp4": file(udta(TAGS))[:-(len(MEDIA) + 8)] + b"\0\0\0\0mdat" + MEDIA,
    "nested_100_deep.mp4": file(udta(TAGS), extra=(lambda b: [b := atom(b"trak", b) for _ in range(100)][-1])(b"")),
    "udta_nested_deep.mp4": file(udta((lambda b: [b := atom(b"ilst", b) for _ in range(100)][-1])(b""))),
    "data_size_lies.mp4": file(udta(ilst(atom(b"\xa9nam", struct.pack(">I", 500) + b"data" + b"\0" * 12)))),
    "data_shorter_than_header.mp4": file(udta(ilst(atom(b"\xa9nam", struct.pack(">I", 9) + b"data\1")))),
    "item_size_lies.mp4": file(udta(ilst(struct.pack(">I", 999) + b"\xa9ART" + data(1, b"a")))),
    "freeform_without_name.mp4": file(udta(ilst(atom(b"----", full(b"mean", b"m") + data(1, b"v"))))),
    "offset_past_file.mp4": file(udta(TAGS)).replace(b"stco\0\0\0\0\0\0\0\3", b"stco\0\0\0\0\0\0\0\3\x7f\xff\xff\xf0", 1),
    "count_lies.mp4": file(udta(TAGS)).replace(b"stco\0\0\0\0\0\0\0\3", b"stco\0\0\0\0\0\0\4\0", 1),
    "sample_past_media.mp4": file(udta(TAGS)).replace(struct.pack(">II", 0, CHUNKS) + struct.pack(">I", CHUNK) * CHUNKS,
                                                    struct.pack(">II", 0, CHUNKS) + struct.pack(">I", CHUNK + 1) * CHUNKS, 1),
    "fragmented.mp4": file(udta(TAGS), after_moov=atom(b"moof", full(b"mfhd", b"\0\0\0\1"))),
    "mvex.mp4": file(udta(TAGS), extra=atom(b"mvex", full(b"trex", b"\0" * 20))),
    "two_moov.mp4": file(udta(TAGS), after_moov=atom(b"moov", b"")),
    "video_only.mp4": file(udta(TAGS), handler=b"vide"),
    "id3_in_front.mp4": b"ID3\4\0\0\0\0\0\x0a" + b"\0" * 10 + file(udta(TAGS)),
    "ilst_bare.bin": TAGS[8:],
}
for name, content in cases.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(content)
print(f"{len(cases)} files in {out}")
