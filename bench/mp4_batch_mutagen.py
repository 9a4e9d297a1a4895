#!/usr/bin/python3
"""The MP4 batch job done with mutagen, one process for all files: each file loaded and saved
(mutagen writes its items back), then every file flushed to the disk, as the codec flushes its
writes."""
import os
import sys

from mutagen.mp4 import MP4


def main(paths):
    for path in paths:
        f = MP4(path)
        f.save()
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
