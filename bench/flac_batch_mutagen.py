#!/usr/bin/python3
"""The FLAC batch job done with mutagen, one process for all files: each file's comments and
pictures are read, removed (one save), and written back (a second save), as the tag job does."""
import sys

import mutagen.flac


def main(paths):
    for path in paths:
        f = mutagen.flac.FLAC(path)
        tags = list(f.tags or [])
        pictures = list(f.pictures)
        f.clear_pictures()
        if f.tags is not None:
            f.tags.clear()
        f.save()
        for picture in pictures:
            f.add_picture(picture)
        for name, value in tags:
            f.tags.append((name, value))
        f.save()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
