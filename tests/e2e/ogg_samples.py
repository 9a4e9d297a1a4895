#!/usr/bin/python3
"""Ogg files for the end-to-end scripts.

ogg_samples.py large SOURCE OUT MEGABYTES: SOURCE with its audio pages repeated (granule
positions and sequence numbers running on, the EOS page last) until the file has about MEGABYTES
MB, its header pages as they were."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ogg_check import page_bytes, pages_of, structure  # noqa: E402


def large(source, out, megabytes):
    data = open(source, "rb").read()
    layout = structure(data, [], check_crc=False)
    headers = pages_of(data, check_crc=False)[:1 + len(layout["header_pages"])]
    audio = layout["audio"]
    body, last = audio[:-1], audio[-1]
    steps = [p["granule"] - (body[i - 1]["granule"] if i else 0) for i, p in enumerate(body)]
    pages, granule, sequence = [], 0, len(headers) + headers[0]["sequence"]
    size = sum(len(page_bytes(p)) for p in headers)
    while size < megabytes << 20:
        for page, step in zip(body, steps):
            granule += step
            pages.append(page_bytes(dict(page, granule=granule, sequence=sequence)))
            sequence += 1
            size += len(pages[-1])
    pages.append(page_bytes(dict(last, granule=granule + last["granule"] - body[-1]["granule"],
                                 sequence=sequence)))
    with open(out, "wb") as f:
        f.write(b"".join(page_bytes(p) for p in headers) + b"".join(pages))


if __name__ == "__main__":
    if sys.argv[1] == "large":
        large(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit("usage: ogg_samples.py large SOURCE OUT MEGABYTES")
