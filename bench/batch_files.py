#!/usr/bin/python3
"""One tagged MP3 file of about SIZE MiB for the batch benchmark: lame's audio of a short tone
repeated frame for frame up to the size, then an ID3v2.3 tag and an ID3v1 tag from mutagen.

  batch_files.py OUT SIZE_MIB

Run with /usr/bin/python3 (python3-mutagen).
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import mp3_samples  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, size = sys.argv[1], int(float(sys.argv[2]) * (1 << 20))
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(out))) as scratch:
        chunk_path = os.path.join(scratch, "chunk.mp3")
        body_path = os.path.join(scratch, "body.mp3")
        # lame writes bare constant-bit-rate frames, so whole chunks join into a valid stream.
        mp3_samples.make_audio(chunk_path, 10)
        with open(chunk_path, "rb") as f:
            chunk = f.read()
        with open(body_path, "wb") as f:
            for _ in range(max(1, round(size / len(chunk)))):
                f.write(chunk)
        mp3_samples.tag_file(out, body_path, "plain23", v1=True, ape=False, title="Batch")


if __name__ == "__main__":
    main()
