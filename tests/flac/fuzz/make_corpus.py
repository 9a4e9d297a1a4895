#!/usr/bin/env python3
"""Writes the hostile FLAC corpus into tests/flac/corpus: one small file per way a file can lie."""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")


def streaminfo(rate=44100, channels=2, bits=16, samples=44100):
    packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | samples
    return struct.pack(">HH3s3s", 4096, 4096, b"\0\0\x10", b"\0\x20\0") + packed.to_bytes(8, "big") + b"\xAB" * 16


def block(kind, body, last=False, length=None):
    n = len(body) if length is None else length
    return bytes([(0x80 if last else 0) | kind]) + n.to_bytes(3, "big") + body


def comments(vendor, fields, count=None):
    b = struct.pack("<I", len(vendor)) + vendor
    b += struct.pack("<I", len(fields) if count is None else count)
    for f in fields:
        b += struct.pack("<I", len(f)) + f
    return b


def picture(kind=3, mime=b"image/png", desc=b"front", data=b"\x89PNG\r\n\x1a\n", lengths=None):
    mime_len, desc_len, data_len = lengths or (len(mime), len(desc), len(data))
    return (struct.pack(">II", kind, mime_len) + mime + struct.pack(">I", desc_len) + desc +
            struct.pack(">IIIII", 16, 16, 24, 0, data_len) + data)


def id3v2(frames_body, size=None):
    n = len(frames_body) if size is None else size
    syncsafe = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + frames_body


def id3v1():
    tag = bytearray(128)
    tag[0:3] = b"TAG"
    tag[3:8] = b"title"
    return bytes(tag)


def appended_id3v2():
    frame = b"TPE1" + bytes([0, 0, 0, 4]) + b"\0\0" + b"\3abc"
    size = bytes([0, 0, 0, len(frame)])
    return b"ID3\x04\x00\x10" + size + frame + b"3DI\x04\x00\x10" + size


def ape(key=b"Title", value=b"hello"):
    item = struct.pack("<II", len(value), 0) + key + b"\0" + value
    size = len(item) + 32
    footer = b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, 0x80000000) + bytes(8)
    header = b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, 0xA0000000) + bytes(8)
    return header + item + footer


AUDIO = b"\xFF\xF8\x69\x08" + bytes((i * 7 + 3) & 0xFF for i in range(300))
SI = block(0, streaminfo())
VC = block(4, comments(b"reference libFLAC 1.4.2", [b"TITLE=t", b"ARTIST=\xd0\x98", b"TRACKNUMBER=1", b"TRACKTOTAL=2"]))
PIC = block(6, picture())
FRAME = b"TIT2" + struct.pack(">I", 3) + b"\0\0" + b"\0id"

CASES = {
    "valid.bin": b"fLaC" + SI + VC + PIC + block(1, bytes(64), True) + AUDIO,
    "every_block.bin": b"fLaC" + SI + block(3, bytes(18)) + VC + block(2, b"abcd1234") +
                       block(5, bytes(396)) + PIC + block(9, b"unknown") + block(1, bytes(8), True) + AUDIO,
    "no_audio.bin": b"fLaC" + block(0, streaminfo(), True),
    "id3v2_front.bin": id3v2(FRAME, 40) + bytes(40 - len(FRAME)) + b"fLaC" + SI + block(4, comments(b"v", []), True) + AUDIO,
    "id3v1_end.bin": b"fLaC" + SI + block(4, comments(b"v", [b"TITLE=x"]), True) + AUDIO + id3v1(),
    "block_past_file.bin": b"fLaC" + SI + block(4, comments(b"v", []), True, length=0xFFFFFF) + AUDIO,
    "last_flag_never_set.bin": b"fLaC" + SI + block(1, bytes(16)) + AUDIO,
    "last_flag_never_set_eof.bin": b"fLaC" + SI + block(1, bytes(16)),
    "picture_mime_overflow.bin": b"fLaC" + SI + block(6, picture(lengths=(0xFFFFFFFF, 5, 8)), True) + AUDIO,
    "picture_desc_overflow.bin": b"fLaC" + SI + block(6, picture(lengths=(9, 0xFFFFFFF0, 8)), True) + AUDIO,
    "picture_data_overflow.bin": b"fLaC" + SI + block(6, picture(lengths=(9, 5, 0xFFFFFFFC)), True) + AUDIO,
    "comment_count_lies.bin": b"fLaC" + SI + block(4, comments(b"v", [b"A=1"], count=0x7FFFFFFF), True) + AUDIO,
    "comment_length_lies.bin": b"fLaC" + SI + block(4, struct.pack("<I", 1) + b"v" + struct.pack("<II", 1, 0xFFFFFFF0) + b"A=1", True) + AUDIO,
    "vendor_length_lies.bin": b"fLaC" + SI + block(4, struct.pack("<I", 0xFFFFFFFF) + b"v", True) + AUDIO,
    "streaminfo_rate_zero.bin": b"fLaC" + block(0, streaminfo(rate=0), True) + AUDIO,
    "streaminfo_short.bin": b"fLaC" + block(0, streaminfo()[:20], True) + AUDIO,
    "two_comment_blocks.bin": b"fLaC" + SI + VC + block(4, comments(b"w", [b"TITLE=second"]), True) + AUDIO,
    "junk_after_metadata.bin": b"fLaC" + block(0, streaminfo(), True) + b"junk" + AUDIO,
    "invalid_block_type.bin": b"fLaC" + SI + block(127, bytes(4), True) + AUDIO,
    "id3v2_past_file.bin": id3v2(b"", 0x0FFFFFFF) + b"fLaC" + block(0, streaminfo(), True),
    "not_flac.bin": b"OggS" + bytes(60),
    "ape_and_appended_id3v2.bin": b"fLaC" + SI + block(4, comments(b"v", [b"ALBUM=a"]), True) + AUDIO +
                                  appended_id3v2() + ape() + id3v1(),
    "two_streaminfo.bin": b"fLaC" + SI + block(0, streaminfo()) + block(4, comments(b"v", [b"A=1"]), True) + AUDIO,
    "picture_without_data.bin": b"fLaC" + SI + block(6, picture(data=b""), True) + AUDIO,
    "picture_type_ten_digits.bin": b"fLaC" + SI + block(6, picture(kind=0xFFFFFFFF), True) + AUDIO,
    "track_in_one_field.bin": b"fLaC" + SI + block(4, comments(b"v", [b"TRACKNUMBER=4/11", b"DISCNUMBER=1",
                                                                     b"DISCTOTAL=2"]), True) + AUDIO,
    "field_names_the_interface_cannot_carry.bin":
        b"fLaC" + SI + block(4, comments(b"v", [b"TI\0TLE=x", b"APIC:3:x=v", b"PICTURE:3:=n", b"EMPTY=",
                                                b"TITLE=a\0b", b"N\xc3\x85ME=v"]), True) + AUDIO,
    # 131 bytes with its header, whose "TAG" lies 128 bytes from the end.
    "ape_131_bytes_at_end.bin": b"fLaC" + SI + block(4, comments(b"v", [b"ALBUM=a"]), True) + AUDIO +
                                ape(b"Album", b"C" * 53),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in CASES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(CASES)} files in {os.path.normpath(OUT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
