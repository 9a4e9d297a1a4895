#!/usr/bin/python3
"""Makes the Ogg real-world corpus of e2e_ogg_realworld with the writers users run (oggenc,
vorbiscomment, opusenc, ffmpeg, kid3-cli, mutagen) and, where no writer makes a case, bytes of our
own. Rerun only for new cases: writers are not byte for byte reproducible, the committed files are
the data. corpus.txt says what each file holds."""
import base64
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "e2e"))
from ogg_check import pages_of, page_bytes  # noqa: E402

from mutagen.flac import Picture  # noqa: E402
from mutagen.oggopus import OggOpus  # noqa: E402
from mutagen.oggvorbis import OggVorbis  # noqa: E402


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def picture_field(path, kind, desc, mime):
    p = Picture()
    p.type, p.desc, p.mime = kind, desc, mime
    p.data = open(path, "rb").read()
    p.width, p.height, p.depth = 16, 16, 24
    return base64.b64encode(p.write()).decode()


def main():
    work = tempfile.mkdtemp()
    tone = os.path.join(work, "tone.wav")
    run("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
        "-ac", "2", "-ar", "44100", tone)
    png = os.path.join(work, "cover.png")
    run("convert", "-size", "16x16", "xc:orange", png)
    # Noise that JPEG cannot squeeze: about 60 KB, so that its base64 field makes the comment
    # header span two pages.
    big = os.path.join(work, "big.jpg")
    run("convert", "-size", "260x260", "xc:gray", "+noise", "Random", "-quality", "95", big)
    out = lambda name: os.path.join(here, name)

    # oggenc's own tags: the comment header shares its page with the setup header.
    run("oggenc", "-Q", "-t", "Title", "-a", "Artist", "-l", "Album", "-N", "3", "-G", "Rock",
        "-d", "2001-02-03", "-c", "COMMENT=A comment", tone, "-o", out("oggenc.ogg"))
    # vorbiscomment: repeats, mixed-case names, non-Latin text, a newline, an empty value.
    fields = os.path.join(work, "fields.txt")
    with open(fields, "w", encoding="utf-8") as f:
        f.write("TITLE=Песня\nARTIST=First\nARTIST=Second\nAlbum=山の歌\nPerformer=p\n"
                "performer=q\nMUSICBRAINZ_TRACKID=0b3ac9a4-1d4f-4a8f-8f0e-1a6a0b1c9f3e\n"
                "COMMENT=line one\\nline two\nTRACKNUMBER=7\nTRACKTOTAL=12\nDISCNUMBER=1\n"
                "DISCTOTAL=2\nEMPTY=\n")
    run("cp", out("oggenc.ogg"), out("vorbiscomment-fields.ogg"))
    run("vorbiscomment", "-w", "-e", "-c", fields, out("vorbiscomment-fields.ogg"))
    with open(fields, "w") as f:
        f.write("TITLE=Big cover\nMETADATA_BLOCK_PICTURE=%s\n" %
                picture_field(big, 3, "front", "image/jpeg"))
    run("cp", out("oggenc.ogg"), out("vorbiscomment-spanning.ogg"))
    run("vorbiscomment", "-w", "-c", fields, out("vorbiscomment-spanning.ogg"))
    # opusenc pads its comment header; one with a small picture, one with a large one.
    run("opusenc", "--quiet", "--title", "Title", "--artist", "A1", "--artist", "A2",
        "--comment", "Mood=calm", "--picture", "3||front|16x16x24|" + png, tone,
        out("opusenc-picture.opus"))
    run("opusenc", "--quiet", "--title", "Big cover", "--picture", big, tone,
        out("opusenc-spanning.opus"))
    # ffmpeg's muxer: no padding.
    for codec, name in (("libvorbis", "ffmpeg.ogg"), ("libopus", "ffmpeg.opus")):
        run("ffmpeg", "-loglevel", "error", "-y", "-i", tone, "-c:a", codec, "-metadata", "title=T",
            "-metadata", "artist=Ar", "-metadata", "album_artist=AA", "-metadata", "date=1999",
            out(name))
    # kid3-cli (TagLib) over oggenc's and opusenc's files.
    for source, name in (("oggenc.ogg", "kid3.ogg"), ("opusenc-picture.opus", "kid3.opus")):
        run("cp", out(source), out(name))
        run("kid3-cli", "-c", "set title 'Kid3 title'", "-c", "set albumartist 'Kid3 AA'",
            "-c", "set picture:'%s' 'Back'" % png, out(name))
    # mutagen: padding after the framing bit, the old COVERART pair, an ID3-like name.
    run("cp", out("ffmpeg.ogg"), out("mutagen.ogg"))
    f = OggVorbis(out("mutagen.ogg"))
    f["TITLE"] = "Mutagen"
    f["COVERART"] = base64.b64encode(open(png, "rb").read()).decode()
    f["COVERARTMIME"] = "image/png"
    f["TPE2"] = "a field named like an element"
    f.save()
    run("cp", out("ffmpeg.opus"), out("mutagen.opus"))
    f = OggOpus(out("mutagen.opus"))
    f["TITLE"] = ["One", "Two"]
    f["METADATA_BLOCK_PICTURE"] = picture_field(png, 0, "", "image/png")
    f.save()
    # Our bytes: Opus extra data after the comments (lowest bit set), which must stay.
    data = open(out("ffmpeg.opus"), "rb").read()
    pages = pages_of(data)
    head = b"OpusTags" + struct.pack("<I", 3) + b"own" + struct.pack("<I", 1) + \
        struct.pack("<I", 9) + b"TITLE=Own" + b"\x01extra data to keep"
    tail = b"".join(page_bytes(p) for p in pages[2:])
    with open(out("own-opus-extra-data.opus"), "wb") as f:
        f.write(page_bytes(pages[0]) + page_bytes(pages[1], head) + tail)
    # The same after a field of 70,000 bytes: two header pages that no padding can fill, so that
    # the removal, and the update after it, renumber the audio pages.
    head = b"OpusTags" + struct.pack("<I", 3) + b"own" + struct.pack("<I", 1) + \
        struct.pack("<I", 70006) + b"LARGE=" + b"l" * 70000 + b"\x01extra data to keep"
    lacing = [255] * (len(head) // 255) + [len(head) % 255]
    first = dict(pages[1], lacing=lacing[:255], granule=-1)
    second = dict(pages[1], lacing=lacing[255:], flags=1, sequence=2)
    later = [dict(p, sequence=p["sequence"] + 1) for p in pages[2:]]
    with open(out("own-opus-extra-data-spanning.opus"), "wb") as f:
        f.write(page_bytes(pages[0]) + page_bytes(first, head[:255 * 255], keep_lacing=True) +
                page_bytes(second, head[255 * 255:], keep_lacing=True) +
                b"".join(page_bytes(p) for p in later))
    print("corpus written into", here)


main()
