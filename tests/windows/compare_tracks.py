#!/usr/bin/env python3
"""Compares two track files written for the same scene, one by the Linux build and one by the
Windows build, and passes when they are byte-identical for the same padding seed.

The exporter seeds its padding generator with the time of the export, so two runs differ in
the padding bytes at the end of the stream (and in the checksum of the last block) unless they
ran in the same second. The comparer undoes the container of both files (key, per-block
checksums, header words 0 and 11), finds for each file the seed in the given time window whose
generator output is exactly its padding, then rebuilds the Linux track with the Windows run's
seed and requires the rebuilt file to equal the Windows file byte for byte.

    compare_tracks.py LINUX.zet WINDOWS.zet --seeds FIRST LAST

FIRST and LAST bound the seeds to try (the times, in seconds since 1970, around both exports).
Prints one line; exit status 0 on a match.
"""
import argparse
import struct
import sys

KEY = 0x34969FC3
STREAM_BLOCK = 16380   # stream bytes per container block
OUTPUT_BLOCK = 16384   # the block in the file, with its checksum
MASK = 0xFFFFFFFF


class Mismatch(Exception):
    pass


def unscramble(name, data):
    """The track stream inside a track file, every block's checksum verified."""
    if not data or len(data) % OUTPUT_BLOCK:
        raise Mismatch(f"{name}: length {len(data)} is not a whole number of {OUTPUT_BLOCK}-byte blocks")
    stream = bytearray()
    for b in range(len(data) // OUTPUT_BLOCK):
        block = data[b * OUTPUT_BLOCK:(b + 1) * OUTPUT_BLOCK]
        words = [w ^ KEY for w in struct.unpack_from("<4095I", block)]
        (checksum,) = struct.unpack_from("<I", block, STREAM_BLOCK)
        if sum(words) & MASK != checksum:
            raise Mismatch(f"{name}: checksum of block {b} does not match its words")
        stream += struct.pack("<4095I", *words)
    size, key = struct.unpack_from("<I", stream, 0)[0], struct.unpack_from("<I", stream, 44)[0]
    if size != len(data):
        raise Mismatch(f"{name}: header word 0 is {size}, the file has {len(data)} bytes")
    if key != KEY:
        raise Mismatch(f"{name}: header word 11 is 0x{key:08X}, not the key")
    return bytes(stream)


def scramble(stream):
    out = bytearray()
    for b in range(len(stream) // STREAM_BLOCK):
        words = struct.unpack_from("<4095I", stream, b * STREAM_BLOCK)
        out += struct.pack("<4095I", *(w ^ KEY for w in words))
        out += struct.pack("<I", sum(words) & MASK)
    return bytes(out)


def padding(seed, length):
    """The generator's bytes for a seed: state = state * 214013 + 2531011, value = bits 16 to 30
    of the state, byte = value mod 255."""
    state = seed & MASK
    out = bytearray(length)
    for i in range(length):
        state = (state * 214013 + 2531011) & MASK
        out[i] = ((state >> 16) & 0x7FFF) % 255
    return bytes(out)


def find_padding(stream, first, last):
    """(seed, length) of the longest padding that ends the stream among the seeds; a stream
    that filled its last block exactly has none: (None, 0)."""
    tail_start = max(0, len(stream) - (STREAM_BLOCK - 1))
    best = (None, 0)
    for seed in range(first, last + 1):
        pad = padding(seed, STREAM_BLOCK - 1)
        head = pad[:4]
        start = stream.find(head, tail_start)
        while start != -1:
            length = len(stream) - start
            if length <= best[1]:
                break
            if stream[start:] == pad[:length]:
                best = (seed, length)
                break
            start = stream.find(head, start + 1)
        # Padding shorter than the four bytes looked for.
        for length in range(min(3, len(stream) - tail_start), best[1], -1):
            if stream[-length:] == pad[:length]:
                best = (seed, length)
                break
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--seeds", nargs=2, type=int, required=True, metavar=("FIRST", "LAST"))
    args = parser.parse_args()
    first, last = args.seeds
    try:
        with open(args.linux, "rb") as f:
            linux_file = f.read()
        with open(args.windows, "rb") as f:
            windows_file = f.read()
        if len(linux_file) != len(windows_file):
            raise Mismatch(f"the files differ in length: {len(linux_file)} (Linux), {len(windows_file)} (Windows)")
        linux = unscramble(args.linux, linux_file)
        windows = unscramble(args.windows, windows_file)
        linux_seed, linux_pad = find_padding(linux, first, last)
        windows_seed, windows_pad = find_padding(windows, first, last)
        if linux_pad != windows_pad:
            raise Mismatch(f"padding lengths differ: {linux_pad} (Linux, seed {linux_seed}), "
                           f"{windows_pad} (Windows, seed {windows_seed}); no seed in {first}..{last} explains both")
        data = len(linux) - linux_pad
        for i in range(data):
            if linux[i] != windows[i]:
                raise Mismatch(f"stream byte {i} differs: 0x{linux[i]:02X} (Linux), 0x{windows[i]:02X} (Windows)")
        rebuilt = linux[:data] + (padding(windows_seed, windows_pad) if windows_pad else b"")
        if scramble(rebuilt) != windows_file:
            raise Mismatch("the Linux track rebuilt with the Windows seed differs from the Windows track")
    except (Mismatch, OSError) as e:
        print(f"tracks differ: {e}")
        return 1
    print(f"tracks identical for the same padding seed: {len(windows_file)} bytes; {data} stream bytes equal, "
          f"{windows_pad} padding bytes from seed {windows_seed} (Windows) and {linux_seed} (Linux)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
