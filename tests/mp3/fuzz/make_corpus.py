#!/usr/bin/env python3
"""Writes the committed seed corpus of hostile and well-formed tags: ./make_corpus.py OUT_DIR"""
import os
import struct
import sys
import zlib


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def header(major, flags, size):
    return b"ID3" + bytes([major, 0, flags]) + syncsafe(size)


def frame23(fid, body, flags=b"\0\0"):
    return fid + struct.pack(">I", len(body)) + flags + body


def frame24(fid, body, flags=b"\0\0"):
    return fid + syncsafe(len(body)) + flags + body


def frame22(fid, body):
    return fid + struct.pack(">I", len(body))[1:] + body


def tag(major, frames, flags=0, padding=0):
    body = b"".join(frames) + b"\0" * padding
    return header(major, flags, len(body)) + body


# Three MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz: 417 bytes each.
AUDIO = (b"\xff\xfb\x90\x00" + b"\0" * 413) * 3


def xing_audio(frames):
    first = bytearray(b"\xff\xfb\x90\x00" + b"\0" * 413)
    first[36:36 + 16] = b"Xing" + struct.pack(">III", 3, frames, frames * 417)
    return bytes(first) + AUDIO


def v1(title=b"Title", track=3):
    t = bytearray(b"TAG" + b"\0" * 125)
    t[3:3 + len(title)] = title
    t[33:39] = b"Artist"
    t[93:97] = b"1999"
    t[126] = track
    t[127] = 17
    return bytes(t)


def ape(with_header=True):
    item = struct.pack("<II", 5, 0) + b"Title\0" + b"hello"
    footer_flags = 0x80000000 if with_header else 0
    size = len(item) + 32
    foot = b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, footer_flags) + b"\0" * 8
    head = b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, footer_flags | 0x20000000) + b"\0" * 8
    return (head if with_header else b"") + item + foot


def ape_items(items, with_header=True, version=2000, count=None):
    body = b"".join(struct.pack("<II", len(v), kind << 1) + k + b"\0" + v for k, v, kind in items)
    size = len(body) + 32
    n = len(items) if count is None else count
    flags = 0x80000000 if with_header else 0
    foot = b"APETAGEX" + struct.pack("<IIII", version, size, n, flags) + b"\0" * 8
    head = b"APETAGEX" + struct.pack("<IIII", version, size, n, flags | 0x20000000) + b"\0" * 8
    return (head if with_header else b"") + body + foot


def lyrics3v2(fields, size_delta=0):
    block = b"LYRICSBEGIN" + b"".join(f + b"%05d" % len(d) + d for f, d in fields)
    return block + b"%06d" % (len(block) + size_delta) + b"LYRICS200"


T = lambda text: b"\0" + text
cases = {
    "v23_basic": tag(3, [frame23(b"TIT2", T(b"Song")), frame23(b"TPE1", b"\x01\xff\xfeA\0B\0"),
                         frame23(b"TYER", T(b"2004")), frame23(b"TDAT", T(b"0605")),
                         frame23(b"COMM", b"\0eng\0Nice")], padding=64) + AUDIO + v1(),
    "v24_footer": header(4, 0x10, 20) + frame24(b"TIT2", b"\x03Caf\xc3\xa9") + b"\0" * 0
                  + b"3DI\x04\0\x10" + syncsafe(20) + AUDIO,
    "v22_pic": tag(2, [frame22(b"TT2", T(b"Old")), frame22(b"PIC", b"\0PNG\x03desc\0\x89PNG")])
               + AUDIO,
    # Unsynchronised: sizes count the bytes after FF 00 -> FF in v2.3, the stored bytes in v2.4.
    "v23_unsync_tag": header(3, 0x80, 15) + b"TIT2" + struct.pack(">I", 4) + b"\0\0"
                      + b"\0\xff\x00\xe0x" + AUDIO,
    "v24_unsync_frame": tag(4, [frame24(b"TIT2", b"\0\xff\x00x", flags=b"\0\x02")]) + AUDIO,
    "v24_dli_group": tag(4, [frame24(b"TALB", b"\x07" + syncsafe(3) + b"\0AB", flags=b"\0\x41")])
                     + AUDIO,
    "v23_compressed": tag(3, [frame23(b"TIT2", struct.pack(">I", 9) + b"x\x9c", flags=b"\0\x80")])
                      + AUDIO,
    "frame_past_tag": header(3, 0, 20) + b"TIT2" + struct.pack(">I", 1000) + b"\0\0" + b"\0x"
                      + b"\0" * 4 + AUDIO,
    "tag_past_file": header(3, 0, 100000) + frame23(b"TIT2", T(b"x")),
    "unsync_size": header(4, 0x80, 0) [:6] + b"\x7f\xff\x00\x7f" + AUDIO,
    "zero_frames": tag(3, [frame23(b"TIT2", b""), frame23(b"TPE1", b""), frame23(b"TALB", T(b"a"))])
                   + AUDIO,
    "bogus_encoding": tag(4, [frame24(b"TIT2", b"\x09abc"), frame24(b"COMM", b"\x05eng\0x"),
                              frame24(b"APIC", b"\x04image/png\0\x03\0data")]) + AUDIO,
    "truncated_header": b"ID3\x03\0",
    "truncated_frame_header": header(3, 0, 6) + b"TIT2\0\0",
    "huge_ext_header_v23": header(3, 0x40, 20) + struct.pack(">I", 0xFFFFFFF0) + b"\0" * 16 + AUDIO,
    "huge_ext_header_v24": header(4, 0x40, 20) + b"\x7f\x7f\x7f\x7f" + b"\0" * 16 + AUDIO,
    "v1_ape_after": AUDIO + v1() + ape(),
    "ape_then_v1": AUDIO + ape(False) + v1(b"T" * 30, 0),
    "ape_size_past_file": AUDIO + b"APETAGEX" + struct.pack("<IIII", 2000, 0x7FFFFFFF, 1, 0)
                          + b"\0" * 8,
    "ape-every-kind": AUDIO + ape_items([(b"Title", b"t", 0), (b"Artist", b"a\0b\0", 0),
                                         (b"Cover Art (Front)", b"f.png\0\x89PNG\r\n\x1a\n", 1),
                                         (b"Cover Art (Back)", b"\0", 1), (b"Blob", b"\0\xff", 1),
                                         (b"Link", b"http://x", 2), (b"R", b"", 3)]) + v1(),
    "ape-v1-item-past-tag": AUDIO + struct.pack("<II", 9999, 0) + b"Title\0xxxx" + b"APETAGEX"
                            + struct.pack("<IIII", 1000, 50, 1, 0) + b"\0" * 8,
    "ape-count-huge": AUDIO + ape_items([(b"Title", b"t", 0)], count=0xFFFFFFFF),
    "ape-key-without-nul": AUDIO + ape_items([(b"Title", b"", 0)])[:-33] + b"x"
                           + ape_items([(b"Title", b"", 0)])[-32:],
    "ape-header-flag-no-header": AUDIO + ape_items([(b"Title", b"t", 0)])[32:] + v1(),
    # 131 bytes with its header: the header's "TAG" lies 128 bytes from the end.
    "ape-131-bytes": AUDIO + ape_items([(b"Album", b"C" * 53, 0)]),
    "ape-size-below-footer": AUDIO + b"APETAGEX" + struct.pack("<IIII", 2000, 8, 1, 0) + b"\0" * 8,
    "lyrics3-v2-ape-v1": AUDIO + ape_items([(b"Album", b"x", 0)])
                         + lyrics3v2([(b"IND", b"10"), (b"LYR", b"la\r\nla"), (b"ETT", b"T")]) + v1(),
    "lyrics3-v2-before-ape": AUDIO + lyrics3v2([(b"EAR", b"A"), (b"IMG", b"x.jpg||d||")])
                             + ape_items([(b"Title", b"t", 0)], False) + v1(),
    "lyrics3-v2-size-off": AUDIO + lyrics3v2([(b"LYR", b"words")], size_delta=1) + v1(),
    "lyrics3-v2-field-past": AUDIO + b"LYRICSBEGINLYR00099words000024LYRICS200" + v1(),
    "lyrics3-v1": AUDIO + b"LYRICSBEGINsome words LYRICSEND" + b"LYRICSEND" + v1(),
    "lyrics3-v1-nul-in-lyrics": AUDIO + b"LYRICSBEGINone\0two\r\nLYRICSEND" + v1(),
    "lyrics3-v1-no-begin": AUDIO + b"words" * 20 + b"LYRICSEND" + v1(),
    "lyrics3-v1-whole-body": b"LYRICSBEGIN" + AUDIO + b"LYRICSEND",
    "xing": tag(3, [frame23(b"TIT2", T(b"x"))]) + xing_audio(4),
    "text_file": b"This is not an mp3 file at all.\n" * 4,
    "empty": b"",
    "two_tags": tag(3, [frame23(b"TIT2", T(b"first"))]) + tag(4, [frame24(b"TPE1", b"\x03B")])
                + AUDIO,
    "v24_plain_sizes": tag(4, [b"TIT2" + struct.pack(">I", 200) + b"\0\0" + b"\x03" + b"y" * 199,
                               frame24(b"TPE1", b"\x03A")]) + AUDIO,
    "txxx_multi": tag(4, [frame24(b"TXXX", b"\x03desc\0one\0two"), frame24(b"TMOO", b"\x03calm"),
                          frame24(b"TIPL", b"\x03mix\0Bob\0prod\0Al")]) + AUDIO,
    "junk_before_audio": tag(3, [frame23(b"TIT2", T(b"x"))]) + b"\xff\xfb\x90" + b"junk" * 50
                         + AUDIO,
    "v23_zlib": tag(3, [frame23(b"TIT2", struct.pack(">I", 9) + zlib.compress(T(b"Packed!!")),
                                flags=b"\0\x80"),
                        frame23(b"TXXX", struct.pack(">I", 6) + b"\x07" + zlib.compress(T(b"d\0v")),
                                flags=b"\0\xa0")]) + AUDIO,
    "v24_zlib_dli": tag(4, [frame24(b"COMM", syncsafe(12) + zlib.compress(b"\x03eng\0packed!"),
                                    flags=b"\0\x09"),
                            frame24(b"TIT2", b"\x01" + T(b"secret"), flags=b"\0\x04")]) + AUDIO,
    "v24_duplicates": tag(4, [frame24(b"TDRC", b"\x032007"), frame24(b"TYER", b"\x032007")]
                          + [frame24(b"USLT", b"\x03eng\0la la")] * 7
                          + [frame24(b"TRCK", b"\x033")] * 7
                          + [frame24(b"COMM", b"\x03eng\0one"), frame24(b"COMM", b"\x03eng\0two")])
                      + AUDIO,
    "v24_ext_flag_no_ext": tag(4, [frame24(b"TIT2", b"\x03x")], flags=0x40) + AUDIO,
    "v23_frame_one_past_end": header(3, 0, 12) + b"TIT2" + struct.pack(">I", 3) + b"\0\0" + b"\0x"
                              + AUDIO,
    "v22_rva": tag(2, [frame22(b"RVA", b"\x03\x10\x01\x00\x02\x00"),
                       frame22(b"EQU", b"\x10\x80\x40\x00\x10")]) + AUDIO,
    "v23_rvad_equa": tag(3, [frame23(b"RVAD", b"\x03\x10\x01\x00\x02\x00"),
                             frame23(b"EQUA", b"\x10\x80\x40\x00\x10")]) + AUDIO,
    "v24_rva2_equ2": tag(4, [frame24(b"RVA2", b"track\0\x01\xfe\x00\x10\x7f\xff"),
                             frame24(b"EQU2", b"\0x\0\x01\x00\x00\x10")]) + AUDIO,
    "v24_carried_priv": tag(4, [frame24(b"PRIV", b"ID3v2 frame RVAD\0\x03\x10\x01\x00\x02\x00"),
                                frame24(b"PRIV", b"ID3v2 frame TIT2#404\0\x01xy")]) + AUDIO,
    "v23_empty_apic": tag(3, [frame23(b"APIC", b"\0image/jpeg\0\x03front\0"),
                              frame23(b"APIC", b"\0\0\x04\0")]) + AUDIO,
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in cases.items():
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(data)
print(f"{len(cases)} corpus files in {out}")
