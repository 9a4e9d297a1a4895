#!/usr/bin/python3
"""Makes the real-world MP3 corpus: a short lame-encoded tone tagged by the writers users run
(id3lib's id3v2, eyeD3, mutagen, kid3-cli on TagLib, ffmpeg, lame, mp3gain), and by bytes written
here where no writer makes the layout (Lyrics3, duplicate frames, lenient headers, ID3v2.2,
compressed frames).

  make_corpus.py [OUT_DIR [NAME...]]
                                  OUT_DIR defaults to the folder of this script; with NAMEs,
                                  only those files are made again

Writes OUT_DIR/*.mp3 and OUT_DIR/corpus.txt (each file, its writer with version, what it holds).
The committed files are the regression data; this script says how they were made. Writers are
not byte-for-byte reproducible across versions, so a rerun is only needed for new cases.
Run with Debian's /usr/bin/python3 (python3-mutagen).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import mp3_samples  # noqa: E402  (the tone and the PNG)
from mp3_check import file_layout  # noqa: E402  (the tag boundaries, read independently)

import mutagen  # noqa: E402
from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL  # noqa: E402
from mutagen.id3 import (  # noqa: E402
    APIC,
    EQU2,
    ID3,
    PRIV,
    RVA2,
    TDOR,
    TDRC,
    TIT2,
    TPE1,
    TPOS,
    TXXX,
)

SECONDS = 0.3
PNG = mp3_samples.png_bytes()


def run(*args, **kw):
    done = subprocess.run(list(args), capture_output=True, text=True, **kw)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (args[0], done.returncode, done.stderr.strip()[-400:]))


def first_line(*args):
    out = subprocess.run(list(args), capture_output=True, text=True)
    line = (out.stdout + out.stderr).strip().splitlines()[0]
    return re.split(r" \(c\)| Copyright", line)[0]


# ---------------------------------------------------------------- bytes written here


def syncsafe(n):
    return bytes(((n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F))


def frame(version, fid, body, flags=0):
    """One ID3v2 frame: v2.2 with 3-byte id and size, v2.3 plain size, v2.4 syncsafe."""
    if version == 2:
        return fid.encode() + struct.pack(">I", len(body))[1:] + body
    size = syncsafe(len(body)) if version == 4 else struct.pack(">I", len(body))
    return fid.encode() + size + struct.pack(">H", flags) + body


def unsync(data):
    """ID3v2 unsynchronisation: a 0x00 after every 0xFF that a 0x00 or a byte from 0xE0 follows."""
    return re.sub(rb"\xff(?=[\x00\xe0-\xff])", b"\xff\x00", data)


def tag(version, frames, flags=0, padding=64):
    body = b"".join(frames) + b"\x00" * padding
    return b"ID3" + bytes((version, 0, flags)) + syncsafe(len(body)) + body


def text(fid, value, version=3, encoding=0):
    data = value.encode("latin-1") if encoding == 0 else value.encode("utf-8")
    return frame(version, fid, bytes((encoding,)) + data)


def id3v1(title, artist, album, year, comment, track, genre):
    def field(s, n):
        return s.encode("latin-1")[:n].ljust(n, b"\x00")

    return (
        b"TAG"
        + field(title, 30)
        + field(artist, 30)
        + field(album, 30)
        + field(year, 4)
        + field(comment, 28)
        + b"\x00"
        + bytes((track, genre))
    )


def ape_tag(items, version=2000, header=True):
    """An APE tag: items are (key, flags, value bytes); version 1000 has no header."""
    body = b"".join(struct.pack("<II", len(v), f) + k.encode() + b"\x00" + v for k, f, v in items)
    size = len(body) + 32

    def block(flags):
        return b"APETAGEX" + struct.pack("<IIII", version, size, len(items), flags) + b"\x00" * 8

    has_header = 0x80000000 if header else 0
    head = block(has_header | 0x20000000) if header else b""
    return head + body + block(has_header)


def lyrics3v2(fields):
    """Lyrics3v2: LYRICSBEGIN, fields (3-letter id, 5-digit size, text), 6-digit size, LYRICS200."""
    body = b"LYRICSBEGIN" + b"".join(
        k.encode() + b"%05d" % len(v.encode("latin-1")) + v.encode("latin-1") for k, v in fields
    )
    return body + b"%06d" % len(body) + b"LYRICS200"


def lyrics3v1(lyrics):
    return b"LYRICSBEGIN" + lyrics.encode("latin-1") + b"LYRICSEND"


# ---------------------------------------------------------------- the cases

LYRICS = "First line of the song\r\nSecond line, longer than ID3v1 could hold"


def cases(audio, work):
    """(name, writer, what it holds, maker(out)) for every corpus file."""
    cover = os.path.join(work, "cover.png")
    with open(cover, "wb") as f:
        f.write(PNG)
    wav = os.path.join(work, "tone.wav")
    lyrics_file = os.path.join(work, "lyrics.txt")
    with open(lyrics_file, "w") as f:
        f.write("Lyrics from eyeD3\nline two\n")

    def on_audio(out):
        shutil.copyfile(audio, out)

    def bytes_file(out, *parts):
        with open(out, "wb") as f:
            f.write(b"".join(parts))

    def id3lib(out):
        on_audio(out)
        run("id3v2", "-a", "Id3lib Artist", "-t", "Id3lib Title", "-A", "Id3lib Album", "-y", "1999",
            "-T", "4/9", "-g", "17", "-c", "note:Written by id3lib:eng", "--TCOM", "Composer X",
            "--TPE2", "Band Y", "--TBPM", "120", out)

    def eyed3_v24(out):
        on_audio(out)
        run("eyeD3", "--no-config", "-Q", "--to-v2.4", "-a", "eyeD3 Artist", "-t", "Titel äöü",
            "-A", "eyeD3 Album", "-b", "Album Artist", "-n", "2", "-N", "10", "-d", "1", "-D", "2",
            "-G", "Jazz", "-Y", "2011", "--composer", "Comp", "--add-comment", "eyeD3 comment:desc:eng",
            "--add-lyrics", lyrics_file + ":lyr:eng", "--add-image", cover + ":FRONT_COVER:front",
            "--user-text-frame", "MOOD_NOTE:calm", "--bpm", "98", "--publisher", "Label Z",
            "--play-count", "5", out)

    def eyed3_v23(out):
        on_audio(out)
        run("eyeD3", "--no-config", "-Q", "--to-v2.3", "-a", "Artiste", "-t", "Chanson", "-A", "Disque",
            "-n", "7", "-G", "Pop", "-Y", "2003", "--recording-date", "2003-06-01",
            "--url-frame", "WOAR:http://example.org/a", "--user-text-frame", "CATALOG:A-1", out)

    def mid3v2(out):
        on_audio(out)
        run("mid3v2", "-a", "Mutagen Artist", "-t", "Mutagen Title", "-A", "Mutagen Album",
            "-y", "2020-02-29", "-T", "1/1", "-g", "Electronic", "-c", "rating:4 stars:eng",
            "--TXXX", "REPLAYGAIN_TRACK_GAIN:-6.50 dB", "--TXXX", "ASIN:B000TEST", "--TPE1", "Second Artist",
            "--WOAS", "https://example.org/src", "--USLT", "mutagen lyrics", "--TSOP", "Artist, Mutagen",
            "--POPM", "user@example.org:200:3", out)

    def mutagen_v23(out):
        on_audio(out)
        tags = ID3()
        tags.add(TPE1(encoding=1, text=["V23 Artist"]))
        tags.add(TIT2(encoding=1, text=["Titel mit Ümlaut"]))
        tags.add(TDRC(encoding=3, text=["1987-11-02"]))
        tags.add(TDOR(encoding=3, text=["1980"]))
        tags.add(TPOS(encoding=0, text=["2/3"]))
        tags.add(TXXX(encoding=1, desc="Stimmung", text=["laut"]))
        tags.save(out, v2_version=3, v1=0)

    def kid3(out):
        on_audio(out)
        run("kid3-cli", "-c", "tag 2", "-c", "set title 'TagLib Title'", "-c", "set artist 'TagLib Artist'",
            "-c", "set album 'TagLib Album'", "-c", "set date 2015", "-c", "set track 3/8",
            "-c", "set genre 'Folk'", "-c", "set comment 'kid3 comment'",
            "-c", "set 'album artist' 'Various'", "-c", "set picture:'%s' 'front'" % cover,
            "-c", "tag 1", "-c", "set title 'TagLib Title'", "-c", "set artist 'TagLib Artist'",
            "-c", "set album 'TagLib Album'", "-c", "set date 2015", "-c", "set track 3",
            "-c", "set genre 'Folk'", "-c", "save", out,
            env=dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config")))

    def ffmpeg(version, v1):
        def make(out):
            run("ffmpeg", "-nostdin", "-y", "-i", audio, "-i", cover, "-map", "0", "-map", "1",
                "-c", "copy", "-id3v2_version", str(version), "-write_id3v1", "1" if v1 else "0",
                "-metadata", "title=FFmpeg Title", "-metadata", "artist=FFmpeg Artist",
                "-metadata", "album=FFmpeg Album", "-metadata", "date=2018", "-metadata", "track=5/6",
                "-metadata", "genre=Blues", "-metadata", "comment=ffmpeg comment",
                "-metadata", "disc=1/1", "-metadata", "composer=FF Comp",
                "-metadata:s:v", "title=Album cover", "-metadata:s:v", "comment=Cover (front)",
                out)
        return make

    def lame_tags(out):
        run("lame", "--quiet", "-b", "128", "--add-id3v2", "--tt", "Lame Title", "--ta", "Lame Artist",
            "--tl", "Lame Album", "--ty", "2009", "--tn", "8/12", "--tg", "Rock", "--tc", "lame comment",
            "--ti", cover, "--tv", "TCOM=Lame Composer", "--tv", "TXXX=LAMEDESC=lame user text",
            wav, out)

    def mp3gain_analysis(out):
        # lame's ID3v2.3 + ID3v1, then mp3gain's analysis as an APEv2 tag before the ID3v1 tag.
        run("lame", "--quiet", "-b", "128", "--tt", "Gain Title", "--ta", "Gain Artist", "--ty", "2001",
            "--tg", "Ambient", "--add-id3v2", wav, out)
        run("mp3gain", "-q", "-s", "a", out)

    def mp3gain_applied(out):
        # mp3gain changes the audio's global gain and keeps the undo values in APEv2.
        on_audio(out)
        run("mp3gain", "-q", "-r", "-s", "a", "-d", "3", out)

    def ape_only(out):
        on_audio(out)
        ape = APEv2()
        ape["Title"] = "APE Title"
        ape["Artist"] = "First Artist\x00Second Artist"
        ape["Album"] = "APE Album"
        ape["Year"] = "2005"
        ape["Track"] = "6/11"
        ape["Genre"] = "Trance"
        ape["Comment"] = "APE comment"
        ape["Composer"] = "APE Composer"
        ape["Disc"] = "1/2"
        ape["Lyrics"] = "APE lyrics line 1\nline 2"
        ape["Cover Art (Front)"] = APEValue(b"front.png\x00" + PNG, BINARY)
        ape["Cover Art (Back)"] = APEValue(b"back.png\x00" + PNG, BINARY)
        ape["Private Blob"] = APEValue(bytes(range(256)), BINARY)
        ape["Related"] = APEValue("https://example.org/more", EXTERNAL)
        ape["REPLAYGAIN_ALBUM_GAIN"] = "-4.20 dB"
        ape.save(out)

    def ape_after_v1(out):
        # Some players append APEv2 behind an existing ID3v1 tag.
        items = [("Title", 0, b"Behind ID3v1"), ("Artist", 0, b"Late APE"), ("Catalog", 0, b"X-9")]
        bytes_file(out, read(audio), id3v1("V1 Title", "V1 Artist", "V1 Album", "1990", "v1 comment", 2, 8),
                   ape_tag(items))

    def ape_v1(out):
        items = [("Title", 0, b"APEv1 Title"), ("Album", 0, b"APEv1 Album"), ("Mood", 0, b"sunny")]
        bytes_file(out, read(audio), ape_tag(items, version=1000, header=False))

    def apev2_no_header(out):
        # APEv2 with its footer only, as some taggers write it, before an ID3v1 tag.
        items = [("Artist", 0, b"Footer Only"), ("Year", 0, b"2012"), ("Lyricist", 0, b"Somebody")]
        bytes_file(out, read(audio), ape_tag(items, header=False),
                   id3v1("No Header", "V1 Artist", "", "1999", "", 4, 2))

    def lyrics3v2_layout(out):
        # audio, APEv2, Lyrics3v2, ID3v1: the layout some Winamp-era tools leave.
        items = [("REPLAYGAIN_TRACK_GAIN", 0, b"+1.10 dB"), ("Composer", 0, b"Ape Composer")]
        fields = [("IND", "10"), ("LYR", LYRICS), ("ETT", "A title longer than thirty characters fit"),
                  ("EAR", "Lyrics3 Artist"), ("EAL", "Lyrics3 Album"), ("INF", "Lyrics3 info"),
                  ("AUT", "Lyrics Author"), ("IMG", "cover.jpg||front")]
        bytes_file(out, read(audio), ape_tag(items), lyrics3v2(fields),
                   id3v1("A title longer than thirty cha", "Lyrics3 Artist", "Lyrics3 Album", "1995",
                         "v1 comment", 3, 12))

    def lyrics3v1_layout(out):
        bytes_file(out, read(audio), lyrics3v1(LYRICS),
                   id3v1("Old Lyrics", "Old Artist", "Old Album", "1998", "", 1, 0))

    def duplicates(out):
        # Writers that add instead of replace: TDRC and TYER in one v2.4 tag, seven identical
        # USLT, duplicate TRCK, and two COMM frames with the same key and different texts.
        uslt = frame(4, "USLT", b"\x03eng\x00" + b"Same lyrics seven times")
        frames = [text("TIT2", "Duplicates", 4, 3), text("TDRC", "2007", 4, 3), text("TYER", "2007", 4, 0)]
        frames += [uslt] * 7 + [text("TRCK", "3/12", 4, 3)] * 7
        frames += [frame(4, "COMM", b"\x03eng\x00first comment"), frame(4, "COMM", b"\x03eng\x00second comment")]
        bytes_file(out, tag(4, frames), read(audio))

    def unsynchronised(out):
        # A whole-tag unsynchronised v2.3 tag, as older players wrote them.
        body = text("TIT2", "Unsynchronised") + frame(3, "PRIV", b"sync\x00\xff\xfb\x90\x00\xff\x00\xff\xe3")
        body = unsync(body + text("TPE1", "\xff Artist"))
        bytes_file(out, b"ID3\x03\x00\x80" + syncsafe(len(body)) + body, read(audio))

    def two_tags(out):
        # A writer that put a new tag in front of the old one instead of replacing it.
        new = tag(4, [text("TIT2", "The newer title", 4, 3), text("TPE1", "Newer Artist", 4, 3)])
        old = tag(3, [text("TIT2", "The older title"), text("TALB", "Only the old tag has the album")])
        bytes_file(out, new, old, read(audio))

    def id3lib_v1_only(out):
        on_audio(out)
        run("id3v2", "-1", "-a", "Only V1", "-t", "A v1 title", "-A", "V1 album", "-y", "1984", "-T", "7",
            "-g", "9", "-c", "v1 only comment", out)

    def eyed3_both(out):
        on_audio(out)
        for only_v1 in ([], ["-1"]):
            run("eyeD3", "--no-config", "-Q", *only_v1, "-a", "Both", "-t", "Both tags", "-n", "3", out)

    def id3v10(out):
        # ID3v1.0: the comment takes all 30 bytes, so there is no track number.
        bytes_file(out, read(audio), b"TAG" + b"Title 1.0".ljust(30, b"\0") + b"Artist".ljust(30, b"\0")
                   + b"Album".ljust(30, b"\0") + b"1977" + b"A thirty character comment!!xx" + bytes((20,)))

    def footer(out):
        body = text("TIT2", "Footer tag", 4, 3) + text("TPE1", "Foot", 4, 3)
        size = syncsafe(len(body))
        bytes_file(out, b"ID3\x04\x00\x10" + size + body + b"3DI\x04\x00\x10" + size, read(audio))

    def frame_unsync(out):
        # v2.4 unsynchronises frame by frame (flag 0x0002).
        data = unsync(b"own\x00\xff\xe0\xff\x00z")
        bytes_file(out, tag(4, [text("TIT2", "Frame unsync", 4, 3), frame(4, "PRIV", data, flags=0x0002)]),
                   read(audio))

    def utf16_forms(out):
        # UTF-16 big-endian without BOM (v2.4's encoding 2), and UTF-16 with a big-endian BOM.
        bytes_file(out, tag(4, [frame(4, "TIT2", b"\x02" + "Grüße 日本".encode("utf-16-be")),
                                frame(4, "TPE1", b"\x01\xfe\xff" + "Big endian BOM ü".encode("utf-16-be"))]),
                   read(audio))

    def empties(out):
        # Empty descriptions, and a v2.3 genre of two references and a refinement.
        bytes_file(out, tag(3, [text("TIT2", "Empties"), frame(3, "TXXX", b"\x00\x00value with no desc"),
                                frame(3, "WXXX", b"\x00\x00http://example.org/x"), text("TCON", "(17)(6)Remix")]),
                   read(audio))

    def ext_flag_no_ext(out):
        frames = [text("TIT2", "Flag without header", 4, 3), text("TPE1", "Lenient", 4, 3)]
        bytes_file(out, tag(4, frames, flags=0x40), read(audio))

    def frame_past_end(out):
        # The last frame claims one byte more than the tag holds.
        first = text("TIT2", "Before the long frame")
        last = text("TPE1", "Cut at the end")
        last = last[:4] + struct.pack(">I", len(last) - 10 + 1) + last[8:]
        body = first + last
        bytes_file(out, b"ID3\x03\x00\x00" + syncsafe(len(body)) + body, read(audio))

    def v22(out):
        rva = b"\x03\x10" + b"\x01\x00" * 2 + b"\x00\x80" * 2  # increment both, 16 bits, peaks
        frames = [text("TT2", "Version 2.2", 2), text("TP1", "Old Writer", 2), text("TAL", "Old Album", 2),
                  text("TYE", "1996", 2), text("TRK", "9", 2), text("TCO", "(13)", 2),
                  frame(2, "COM", b"\x00eng\x00v2.2 comment"),
                  frame(2, "PIC", b"\x00PNG\x03cover\x00" + PNG), frame(2, "RVA", rva)]
        bytes_file(out, tag(2, frames), read(audio))

    def v23_rvad_equa(out):
        rvad = b"\x03\x10" + b"\x02\x00\x01\x00" + b"\x7f\x00\x7e\x00"
        equa = b"\x10" + b"\x80\x64\x01\x00" + b"\x03\xe8\x00\x80"
        frames = [text("TIT2", "Volume frames"), text("TYER", "2002"), frame(3, "RVAD", rvad),
                  frame(3, "EQUA", equa)]
        bytes_file(out, tag(3, frames), read(audio))

    def v24_rva2_equ2(out):
        on_audio(out)
        tags = ID3()
        tags.add(TIT2(encoding=3, text=["Volume frames v2.4"]))
        tags.add(RVA2(desc="track", channel=1, gain=-2.5, peak=0.9))
        tags.add(EQU2(method=1, desc="room", adjustments=[(100.0, 2.0), (1000.0, -1.5)]))
        tags.save(out, v2_version=4, v1=0)

    def compressed(out):
        title = "A title stored compressed " * 3
        packed = zlib.compress(b"\x00" + title.encode("latin-1"))
        v23 = frame(3, "TIT2", struct.pack(">I", len(title) + 1) + packed, flags=0x0080)
        bytes_file(out, tag(3, [v23, text("TPE1", "Plain Artist")]), read(audio))

    def compressed_v24(out):
        comment = b"\x00eng\x00" + b"A compressed comment. " * 4
        packed = zlib.compress(comment)
        v24 = frame(4, "COMM", syncsafe(len(comment)) + packed, flags=0x0009)  # compressed + DLI
        bytes_file(out, tag(4, [text("TIT2", "Compressed comment", 4, 3), v24]), read(audio))

    def empty_apic(out):
        on_audio(out)
        tags = ID3()
        tags.add(TIT2(encoding=0, text=["Empty picture"]))
        tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=b""))
        tags.add(PRIV(owner="placeholder", data=b"\x01\x02"))
        tags.save(out, v2_version=3, v1=0)

    def id3_and_ape(out):
        # ID3v2 and APEv2 name the same things: ID3v2 wins, APEv2 fills, ID3v1 comes last.
        on_audio(out)
        ape = APEv2()
        ape["Title"] = "APE loses"
        ape["Album"] = "APE fills the album"
        ape["REPLAYGAIN_TRACK_PEAK"] = "0.812"
        ape.save(out)
        tags = ID3()
        tags.add(TIT2(encoding=1, text=["ID3v2 wins"]))
        tags.add(TPE1(encoding=1, text=["ID3v2 Artist"]))
        tags.save(out, v2_version=3, v1=0)
        # Appended after mutagen's save, which would write its own ID3v1 from the ID3v2 tag.
        with open(out, "ab") as f:
            f.write(id3v1("V1 loses", "V1 loses too", "V1 album loses", "1970", "v1 fills the comment", 5, 255))

    def replaygain_both(out):
        # A player's lower-case ReplayGain TXXX and mp3gain's APEv2 item of the same name.
        on_audio(out)
        ape = APEv2()
        ape["REPLAYGAIN_TRACK_GAIN"] = "-2.00 dB"
        ape["REPLAYGAIN_TRACK_PEAK"] = "0.500000"
        ape.save(out)
        tags = ID3()
        tags.add(TIT2(encoding=3, text=["ReplayGain twice"]))
        tags.add(TXXX(encoding=3, desc="replaygain_track_gain", text=["-1.00 dB"]))
        tags.save(out, v2_version=4, v1=0)

    def ape_131(out):
        # Header, one item of 67 bytes and footer: the header's "APETAGEX" puts "TAG" 128 bytes
        # from the end, where an ID3v1 tag would start.
        on_audio(out)
        ape = APEv2()
        ape["Album"] = "C" * 53
        ape.save(out)
        if os.path.getsize(out) - os.path.getsize(audio) != 131:
            sys.exit("ape-131-bytes.mp3: the APEv2 tag is not 131 bytes")

    v = "mutagen " + mutagen.version_string
    own = "bytes written by make_corpus.py"
    return [
        ("id3lib-v23-v1.mp3", first_line("id3v2", "--version"), "ID3v2.3 and ID3v1, TBPM, COMM", id3lib),
        ("eyed3-v24.mp3", "eyeD3 " + first_line("eyeD3", "--version"),
         "ID3v2.4, picture, lyrics, TXXX, disc, play count", eyed3_v24),
        ("eyed3-v23.mp3", "eyeD3 " + first_line("eyeD3", "--version"), "ID3v2.3, WOAR, TXXX", eyed3_v23),
        ("mid3v2-v24.mp3", "mid3v2, " + v, "ID3v2.4, two artists, TXXX, USLT, POPM, TSOP", mid3v2),
        ("mutagen-v23.mp3", v, "ID3v2.3, TYER+TDAT, TPOS, TORY", mutagen_v23),
        ("kid3-taglib.mp3", first_line("kid3-cli", "-h"), "ID3v2 with picture and ID3v1 from TagLib", kid3),
        ("ffmpeg-v23-v1.mp3", first_line("ffmpeg", "-version"), "ID3v2.3 with attached picture and ID3v1",
         ffmpeg(3, True)),
        ("ffmpeg-v24.mp3", first_line("ffmpeg", "-version"), "ID3v2.4 with attached picture", ffmpeg(4, False)),
        ("lame-tags.mp3", first_line("lame", "--version"), "lame's own ID3v2.3 + ID3v1, picture, Info frame",
         lame_tags),
        ("mp3gain-analysis.mp3", first_line("mp3gain", "-v"), "lame's tags, then mp3gain's APEv2 before ID3v1",
         mp3gain_analysis),
        ("mp3gain-applied.mp3", first_line("mp3gain", "-v"), "mp3gain -r: APEv2 with MP3GAIN_UNDO only",
         mp3gain_applied),
        ("ape-only.mp3", "APEv2 writer of " + v,
         "APEv2 only: common keys, two values, covers, binary and locator items", ape_only),
        ("ape-after-id3v1.mp3", own, "ID3v1, then APEv2 behind it", ape_after_v1),
        ("apev1.mp3", own, "APEv1 (no header) only", ape_v1),
        ("apev2-no-header-v1.mp3", own, "APEv2 without header, then ID3v1", apev2_no_header),
        ("lyrics3v2-ape-v1.mp3", own, "audio, APEv2, Lyrics3v2, ID3v1", lyrics3v2_layout),
        ("lyrics3v1-v1.mp3", own, "audio, Lyrics3v1, ID3v1", lyrics3v1_layout),
        ("duplicates-v24.mp3", own, "TDRC+TYER, seven USLT, seven TRCK, two COMM with one key", duplicates),
        ("id3lib-v1-only.mp3", first_line("id3v2", "--version"), "ID3v1.1 only", id3lib_v1_only),
        ("eyed3-v24-v1.mp3", "eyeD3 " + first_line("eyeD3", "--version"), "ID3v2.4 and ID3v1.1", eyed3_both),
        ("id3v10.mp3", own, "ID3v1.0 only, a 30-character comment", id3v10),
        ("v24-footer.mp3", own, "ID3v2.4 with footer", footer),
        ("v24-frame-unsync.mp3", own, "ID3v2.4 frame with its own unsynchronisation", frame_unsync),
        ("v24-utf16.mp3", own, "UTF-16BE without BOM, UTF-16 with a big-endian BOM", utf16_forms),
        ("v23-empty-desc-genres.mp3", own, "TXXX and WXXX without description, TCON (17)(6)Remix", empties),
        ("unsync-v23.mp3", own, "ID3v2.3 with whole-tag unsynchronisation", unsynchronised),
        ("two-id3v2-tags.mp3", own, "an ID3v2.4 tag in front of an older ID3v2.3 tag", two_tags),
        ("ext-flag-no-ext-v24.mp3", own, "v2.4 extended-header flag set, no extended header", ext_flag_no_ext),
        ("frame-past-end-v23.mp3", own, "last frame one byte past the tag's end", frame_past_end),
        ("v22-rva-pic.mp3", own, "ID3v2.2 with PIC and RVA", v22),
        ("v23-rvad-equa.mp3", own, "ID3v2.3 with RVAD and EQUA", v23_rvad_equa),
        ("v24-rva2-equ2.mp3", v, "ID3v2.4 with RVA2 and EQU2", v24_rva2_equ2),
        ("compressed-v23.mp3", own, "ID3v2.3 zlib-compressed TIT2", compressed),
        ("compressed-v24.mp3", own, "ID3v2.4 zlib-compressed COMM with data length", compressed_v24),
        ("empty-apic-v23.mp3", v, "ID3v2.3 APIC without image data", empty_apic),
        ("replaygain-id3-and-ape.mp3", v, "TXXX replaygain_track_gain and APEv2 REPLAYGAIN_TRACK_GAIN",
         replaygain_both),
        ("ape-131-bytes.mp3", "APEv2 writer of " + v,
         "APEv2 only, 131 bytes with its header: \"TAG\" 128 bytes from the end", ape_131),
        ("id3-ape-v1-precedence.mp3", v + " and " + own, "ID3v2.3, APEv2, ID3v1 naming the same things",
         id3_and_ape),
    ]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "tone.wav")
        mp3_samples.write_tone(wav, SECONDS)
        audio = os.path.join(work, "audio.mp3")
        # A real file's audio: lame's Info frame first, then the MPEG frames.
        run("lame", "--quiet", "-b", "128", wav, audio)
        table = cases(audio, work)
        listing = os.path.join(out_dir, "corpus.txt")
        only = sys.argv[2:]
        kept = {}
        if only and os.path.exists(listing):
            with open(listing) as f:
                kept = dict(line.split("\t", 1) for line in f.read().splitlines()[1:])
        lines = []
        for name, writer, holds, make in table:
            if only and name not in only:
                if name in kept:
                    lines.append("%s\t%s" % (name, kept[name]))
                continue
            out = os.path.join(out_dir, name)
            if os.path.exists(out):
                os.remove(out)
            make(out)
            layout = file_layout(read(out))
            if not layout.audio.startswith(b"\xff"):
                sys.exit("%s: no MPEG frame where the audio should start" % name)
            lines.append("%s\t%s\t%s" % (name, writer, holds))
            print("made %s (%d bytes, %d of audio)" % (name, os.path.getsize(out), len(layout.audio)))
        with open(listing, "w") as f:
            f.write("# file\twriter\twhat it holds (made by make_corpus.py)\n")
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
