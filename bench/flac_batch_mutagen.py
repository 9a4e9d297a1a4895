#!/usr/bin/python3
"""The FLAC batch job done with mutagen, one process for all files: each file is loaded and saved,
which writes its comments and pictures back (into the padding where they fit)."""
import sys

import mutagen.flac


def main(paths):
    for path in paths:
        f = mutagen.flac.FLAC(path)
        f.save()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
