#!/usr/bin/python3
"""Writes the hostile corpus of the Ogg codec's fuzz target into tests/ogg/corpus/: the writers'
samples, and each of them broken in one of the ways the codec must refuse or survive."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "e2e"))
from ogg_check import crc  # noqa: E402

samples = os.path.join(here, "..", "samples")
out = os.path.join(here, "..", "corpus")


def split(data):
    pages, at = [], 0
    while at < len(data):
        n = data[at + 26]
        size = 27 + n + sum(data[at + 27:at + 27 + n])
        pages.append(bytearray(data[at:at + size]))
        at += size
    return pages


def seal(page):
    page = bytearray(page)
    page[22:26] = b"\0\0\0\0"
    page[22:26] = struct.pack("<I", crc(bytes(page)))
    return bytes(page)


def page(flags, granule, serial, sequence, lacing, body):
    header = b"OggS" + bytes([0, flags]) + struct.pack("<qII", granule, serial, sequence)
    return seal(header + b"\0\0\0\0" + bytes([len(lacing)]) + bytes(lacing) + body)


def lacing(size):
    return [255] * (size // 255) + [size % 255]


def with_flags(p, flags):
    p = bytearray(p)
    p[5] = flags
    return seal(p)


def with_sequence(p, sequence):
    p = bytearray(p)
    p[18:22] = struct.pack("<I", sequence)
    return seal(p)


def comment_page(serial, packet, flags=0):
    return page(flags, 0, serial, 1, lacing(len(packet)), packet)


def main():
    os.makedirs(out, exist_ok=True)
    cases = {}
    read = lambda name: open(os.path.join(samples, name), "rb").read()
    vorbis = read("vorbis_ffmpeg.ogg")
    opus = read("opus_opusenc.opus")
    for name in ("vorbis_oggenc.ogg", "vorbis_ffmpeg.ogg", "opus_opusenc.opus", "opus_ffmpeg.opus"):
        cases["valid_" + name.replace(".", "_")] = read(name)
    v, o = split(vorbis), split(opus)
    serial = struct.unpack("<I", bytes(o[0][14:18]))[0]
    flipped = bytearray(v[-1])
    flipped[len(flipped) // 2] ^= 0x10
    cases.update({
        "junk_in_front": b"\0" + vorbis,
        "id3v2_in_front": b"ID3\3\0\0\0\0\0\0" + vorbis,
        "junk_between_pages": b"".join(v[:2]) + b"junk" + b"".join(v[2:]),
        "id3v1_at_end": vorbis + b"TAG" + b" " * 125,
        "last_page_cut": vorbis[:-1],
        "bad_crc_on_audio": b"".join(v[:-1]) + bytes(flipped),
        "no_bos": with_flags(v[0], 0) + b"".join(v[1:]),
        "second_bos": b"".join(v[:2]) + with_flags(v[2], 2) + b"".join(v[3:]),
        "chained": vorbis + opus,
        "chained_same_serial": vorbis + vorbis,
        "multiplexed": bytes(v[0]) + bytes(o[0]) + b"".join(v[1:]),
        "sequence_gap": b"".join(v[:2]) + b"".join(v[3:]),
        "sequence_repeat": b"".join(v[:3]) + b"".join(v[2:]),
        "page_after_eos": b"".join(v[:2]) + with_flags(v[2], 4) + b"".join(v[3:]),
        "continues_no_packet": b"".join(v[:2]) + with_flags(v[2], 1) + b"".join(v[3:]),
        "headers_only_eos": bytes(o[0]) + with_flags(o[1], 4),
        "id_page_only": bytes(o[0]),
        "speex": page(2, 0, 7, 0, [80], b"Speex   " + b"\1" * 72),
        "flac_in_ogg": page(2, 0, 7, 0, [51], b"\x7fFLAC\1\0\0\1fLaC" + b"\0" * 38),
    })
    # A comment header spanning pages, one that never completes, and one that fails to continue.
    big = b"OpusTags" + struct.pack("<I", 3) + b"ven" + struct.pack("<I", 1) + \
        struct.pack("<I", 70000) + b"A=" + b"x" * 69998
    lace = lacing(len(big))
    p1 = page(0, -1, serial, 1, lace[:255], big[:255 * 255])
    p2 = page(1, 0, serial, 2, lace[255:], big[255 * 255:])
    audio = [with_sequence(p, i + 3) for i, p in enumerate(o[2:])]
    cases["opus_spanning_comment"] = bytes(o[0]) + p1 + p2 + b"".join(audio)
    cases["opus_comment_never_completes"] = bytes(o[0]) + p1
    cases["opus_comment_not_continued"] = bytes(o[0]) + p1 + with_flags(p2, 0) + b"".join(audio)
    # Comment headers whose lengths lie, and extra data kept after the comments.
    def opus_with(packet):
        return bytes(o[0]) + comment_page(serial, packet) + b"".join(o[2:])
    cases["opus_vendor_length_lies"] = opus_with(b"OpusTags" + b"\xff\xff\xff\xff" + b"v" * 20)
    cases["opus_count_lies"] = opus_with(b"OpusTags" + struct.pack("<I", 1) + b"v" +
                                         struct.pack("<I", 1000) + struct.pack("<I", 3) + b"A=b")
    cases["opus_field_length_lies"] = opus_with(b"OpusTags" + struct.pack("<I", 1) + b"v" +
                                                struct.pack("<I", 1) + struct.pack("<I", 99) + b"A=b")
    cases["opus_extra_data"] = opus_with(b"OpusTags" + struct.pack("<I", 1) + b"v" +
                                         struct.pack("<I", 1) + struct.pack("<I", 3) + b"A=b" +
                                         b"\x01binary")
    cases["opus_empty_tags"] = opus_with(b"OpusTags")
    # A page of no segments between the headers and the audio, and a zero-length packet.
    vs = struct.unpack("<I", bytes(v[0][14:18]))[0]
    empty = page(0, -1, vs, 2, [], b"")
    cases["empty_page"] = b"".join(v[:2]) + empty + b"".join(with_sequence(p, i + 3)
                                                          for i, p in enumerate(v[2:]))
    for name, data in cases.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    print("wrote %d files into %s" % (len(cases), out))


main()
