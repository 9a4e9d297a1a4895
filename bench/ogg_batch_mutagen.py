#!/usr/bin/env python3
"""The Ogg batch job done with mutagen, one process for all files: each file's comments are read
and saved back, and each file is then flushed with an fsync, as durable as the plug-in's writes."""
import os
import sys

import mutagen


def main(paths):
    for path in paths:
        f = mutagen.File(path)
        f.save()
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
