#!/usr/bin/python3
"""Writes the release's information file in code page 437, the way such files are made.

Usage: make-nfo.py SOURCE.txt OUTPUT.nfo

The source is kept as UTF-8 so that the art can be read and edited in any editor; every
character of it must exist in code page 437 (box drawing, blocks and shades are bytes 0xB0 to
0xDF there, the small square 0xFE). Lines end in CR LF in the output, as on the system that
reads these files.
"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-nfo.py SOURCE.txt OUTPUT.nfo")
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.read().splitlines()
    data = "\r\n".join(lines).encode("cp437") + b"\r\n"
    with open(sys.argv[2], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
