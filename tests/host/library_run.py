#!/usr/bin/python3
"""swxhost on a library as a user runs it, through the staged tree with the reference codecs:
nested folders with names the ANSI code page cannot hold, formats no codec handles, a read-only
file, links out of the library; the report read through pipes (UTF-8 with LF, results on stdout,
the summary on stderr, no progress) and through a real pseudo-terminal (progress and summary),
the files judged by mutagen and metaflac, the codec settings of the run put back.
Runs inside ./run test (Wine prefix and server up). Usage: library_run.py STAGE SCRATCH"""
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import termios

from mutagen.id3 import ID3, TIT2, TPE1, TALB
from mutagen.flac import FLAC

stage, scratch = sys.argv[1], sys.argv[2]
host = os.path.join(stage, "swxhost.exe")
codec_key = r"HKCU\Software\Corvantis\Sonarwell\ID3"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def winpath(path):
    # Wine's drive Z: is the root.
    return "Z:" + path.replace("/", "\\")


def registry(name):
    out = subprocess.run(["wine", "reg", "query", codec_key, "/v", name],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == name:
            return " ".join(parts[1:])
    return None


def set_registry(name, value):
    if value is None:
        subprocess.run(["wine", "reg", "delete", codec_key, "/v", name, "/f"], capture_output=True)
    else:
        kind, data = value.split(" ", 1)
        subprocess.run(["wine", "reg", "add", codec_key, "/v", name, "/t", kind, "/d",
                        str(int(data, 0)), "/f"], capture_output=True, check=True)


def on_pty(arguments, interrupt_after=None):
    """Runs wine with stdin, stdout and stderr on a new pseudo-terminal 200 columns wide; returns
    everything the terminal got and the exit status. With interrupt_after, Ctrl+C is typed once
    the terminal has shown that many ok lines."""
    pid, fd = pty.fork()
    if pid == 0:
        # Sized before Wine's console asks, or a long line wraps at 80 columns.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
        os.execvp("wine", ["wine"] + arguments)
    got = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 120)
        if not ready:
            break
        try:
            block = os.read(fd, 65536)
        except OSError:
            break
        if not block:
            break
        got += block
        if interrupt_after is not None and got.count(b"ok: ") >= interrupt_after:
            os.write(fd, b"\x03")
            interrupt_after = None
    _, status = os.waitpid(pid, 0)
    return got, os.waitstatus_to_exitcode(status)


print("== library run: a library in " + scratch)
shutil.rmtree(scratch, ignore_errors=True)
library = os.path.join(scratch, "library")
outside = os.path.join(scratch, "outside")
os.makedirs(outside)
raw = os.path.join(scratch, "noise.raw")
with open(raw, "wb") as f:
    f.write(os.urandom(44100 * 4))
audio = os.path.join(scratch, "audio.mp3")
subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-b", "128", raw, audio],
               check=True, stderr=subprocess.DEVNULL)

mp3s = {  # relative name: (artist, title)
    "Åsa Öberg/01 Morning Light.mp3": ("Åsa Öberg", "Morning Light"),
    "Åsa Öberg/日本のアルバム/02 夜の歌.mp3": ("山田", "夜の歌"),
    "Åsa Öberg/日本のアルバム/03 read-only.mp3": ("山田", "Read only"),
    "Demo/🎵 Emoji/04 🎶.mp3": ("Demo", "🎶 notes"),
}
for name, (artist, title) in mp3s.items():
    path = os.path.join(library, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(audio, path)
    tags = ID3()
    tags.add(TPE1(encoding=3, text=artist))
    tags.add(TIT2(encoding=3, text=title))
    tags.add(TALB(encoding=3, text="Library"))
    tags.save(path, v2_version=4)
flac = os.path.join(library, "Åsa Öberg", "05 Quiet Shore.flac")
subprocess.run(["flac", "-s", "--force-raw-format", "--endian=little", "--sign=signed",
                "--channels=2", "--bps=16", "--sample-rate=44100", "-T", "ARTIST=Åsa Öberg",
                "-T", "TITLE=Quiet Shore", "-o", flac, raw], check=True)
others = ["Demo/notes.txt", "Demo/song.wav"]
for name in others:
    with open(os.path.join(library, name), "w") as f:
        f.write("no codec handles this\n")
read_only = os.path.join(library, "Åsa Öberg/日本のアルバム/03 read-only.mp3")
os.chmod(read_only, 0o444)
# Links out of the library: a folder and a file, neither followed.
shutil.copy(os.path.join(library, "Åsa Öberg/01 Morning Light.mp3"), os.path.join(outside, "o.mp3"))
os.symlink(outside, os.path.join(library, "Demo", "linked folder"))
os.symlink(os.path.join(outside, "o.mp3"), os.path.join(library, "Demo", "linked.mp3"))
with open(os.path.join(outside, "o.mp3"), "rb") as f:
    outside_bytes = f.read()

handled = sorted(list(mp3s) + ["Åsa Öberg/05 Quiet Shore.flac"],
                 key=lambda n: [(p.upper(), p) for p in n.split("/")])
expected_out = "".join("ok: %s\n" % winpath(os.path.join(library, n)) for n in handled)

saved = {name: registry(name) for name in ("WriteVersion", "WriteID3v1")}
try:
    set_registry("WriteVersion", "REG_DWORD 0x4")
    set_registry("WriteID3v1", None)

    print("== library run: swxhost update -r --id3v2 3 --id3v1 add, through pipes")
    run = subprocess.run(["wine", host, "update", "-r", "--id3v2", "3", "--id3v1", "add",
                          winpath(library)], capture_output=True)
    check(run.returncode == 3, "exit status %d, not 3 (two files without a codec)" % run.returncode)
    out = run.stdout.decode("utf-8", "replace")
    check(run.stdout == expected_out.encode("utf-8"),
          "stdout is not the ok lines in UTF-8 with LF, in order:\n%s\nexpected:\n%s"
          % (out, expected_out))
    check(run.stderr == b"7 files: 5 updated, 2 without a codec\n",
          "stderr is not the summary alone: %r" % run.stderr)
    for name, (artist, title) in mp3s.items():
        path = os.path.join(library, name)
        tags = ID3(path)
        check(tags.version[:2] == (2, 3), "%s: ID3v2.%d, not 2.3" % (name, tags.version[1]))
        check(str(tags.get("TPE1")) == artist and str(tags.get("TIT2")) == title,
              "%s: the tags are not what they were: %s" % (name, tags.pprint()))
        with open(path, "rb") as f:
            f.seek(-128, 2)
            check(f.read(3) == b"TAG", "%s: no ID3v1 tag was added" % name)
    check(os.stat(read_only).st_mode & 0o222 == 0, "the read-only file is writable now")
    comments = subprocess.run(["metaflac", "--export-tags-to=-", flac], capture_output=True,
                              text=True).stdout
    check(comments.splitlines() == ["ARTIST=Åsa Öberg", "TITLE=Quiet Shore"],
          "the FLAC file's comments changed: %r" % comments)
    with open(os.path.join(outside, "o.mp3"), "rb") as f:
        check(f.read() == outside_bytes, "the file outside the library was written through a link")
    check(registry("WriteVersion") == "REG_DWORD 0x4", "WriteVersion was not put back")
    check(registry("WriteID3v1") is None, "WriteID3v1 was left behind")

    print("== library run: swxhost tags, through a pipe")
    run = subprocess.run(["wine", host, "tags", winpath(os.path.join(library, "Åsa Öberg"))],
                         capture_output=True)
    listing = run.stdout.decode("utf-8", "replace")
    first = winpath(os.path.join(library, "Åsa Öberg/01 Morning Light.mp3"))
    check(listing.startswith("== %s\n" % first) and "ARTIST=Åsa Öberg\n" in listing
          and "== %s\n" % winpath(flac) in listing and b"\r" not in run.stdout,
          "tags does not list each file under its name in UTF-8:\n" + listing)
    run = subprocess.run(["wine", host, "tags", winpath(os.path.join(
        library, "Åsa Öberg/日本のアルバム/02 夜の歌.mp3"))], capture_output=True)
    check("TITLE=夜の歌\n" in run.stdout.decode("utf-8", "replace"),
          "a Japanese title is not read back as it is: %r" % run.stdout)

    run = subprocess.run(["wine", host, "info", winpath(os.path.join(
        library, "Åsa Öberg/日本のアルバム/02 夜の歌.mp3"))], capture_output=True)
    check("artist: 山田\ntitle: 夜の歌\n" in run.stdout.decode("utf-8", "replace"),
          "info does not show the artist and title as they are: %r" % run.stdout)

    print("== library run: swxhost update -r on a pseudo-terminal")
    got, status = on_pty([host, "update", "-r", winpath(library)])
    text = got.decode("utf-8", "replace")
    check(status == 3, "exit status %d on the terminal, not 3" % status)
    check("[1/5] " in text and "[5/5] " in text, "no progress on the terminal: %r" % text)
    check("7 files: 5 updated, 2 without a codec" in text, "no summary on the terminal: %r" % text)
    check("ok: " + winpath(os.path.join(library, "Åsa Öberg/日本のアルバム/02 夜の歌.mp3")) in text,
          "a Japanese name is not shown as it is on the terminal: %r" % text)
    got, status = on_pty([host, "update", "-q", "-r", winpath(library)])
    check(status == 3 and b"ok: " not in got and b"[1/" not in got and b"files:" not in got,
          "-q on a terminal still shows more than failures: %r" % got)

    print("== library run: Ctrl+C on the terminal during swxhost update -r --id3v2 3")
    many = os.path.join(scratch, "many")
    os.makedirs(many)
    for k in range(150):
        shutil.copy(os.path.join(library, "Demo/🎵 Emoji/04 🎶.mp3"),
                    os.path.join(many, "%03d.mp3" % k))
    got, status = on_pty([host, "update", "-r", "--id3v2", "3", winpath(many)], 3)
    text = got.decode("utf-8", "replace")
    check(status == 1, "exit status %d after Ctrl+C, not 1" % status)
    check("not handled: stopped by Ctrl+C" in text and "150 files: " in text,
          "no summary of the stopped run: %r" % text[-300:])
    versions = [ID3(os.path.join(many, "%03d.mp3" % k)).version[1] for k in range(150)]
    done = versions.count(3)
    check(3 <= done < 150 and versions == [3] * done + [4] * (150 - done),
          "the files are not those done in order and the rest untouched: %s" % versions)
    check(registry("WriteVersion") == "REG_DWORD 0x4", "WriteVersion not put back after Ctrl+C")
finally:
    for name, value in saved.items():
        set_registry(name, value)

if failures:
    print("== library run: %d failures" % len(failures))
    sys.exit(1)
print("== library run: all checks passed")
