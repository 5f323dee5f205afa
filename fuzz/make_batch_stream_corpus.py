#!/usr/bin/env python3
# Writes the seed corpus of fuzz_batch_stream into corpus/batch_stream/: streams of
# --batch lines made from the click corpus (each seed's four texts as one JSON line)
# and lines of every kind the batch reader meets. The first two bytes of a seed are
# the threads and the piece size (fuzz/batch_stream_fuzz.cpp). The files are kept in
# the repository; run this again only when the click corpus changes:
#   python3 fuzz/make_batch_stream_corpus.py fuzz/corpus
import json
import os
import sys


def click_line(seed):
    texts = seed[2:].split(b";", 3)
    texts += [b""] * (4 - len(texts))
    # The texts as JSON strings; bytes that are not UTF-8 stay raw bytes in the line.
    parts = []
    for text in texts:
        try:
            parts.append(json.dumps(text.decode("utf-8"), ensure_ascii=False).encode("utf-8"))
        except UnicodeDecodeError:
            parts.append(b'"' + text.replace(b"\\", b"\\\\").replace(b'"', b'\\"') + b'"')
    return b"[" + b", ".join(parts) + b"]"


def main():
    root = sys.argv[1]
    clicks_dir = os.path.join(root, "click")
    clicks = [click_line(open(os.path.join(clicks_dir, name), "rb").read()) for name in sorted(os.listdir(clicks_dir))]
    kinds = [
        b'["1", "10", "5", "1,5"]',
        b"",
        b"not json",
        b"[1, 2, 3, 4]",
        b'["1", "10", "5"]',
        b'["1", "10", "5", "1,5", "6"]',
        b'{"a": ["1", "10", "5", "1,5"]}',
        b'["1", "10", "5", "1,5"] []',
        b'["1\xff", "10", "5", "1,5"]',
        b'["1", "10", "5", "1,5"]\x00x',
        b'  ["2", "5", "10", "3"]\r',
        b'["1\\u0000", "10", "5", "1,5"]',
        b'["\xd0\xb0\xd0\xb1\xd0\xb2", "10", "5", "1,5"]',
        b'["1", "-1", "2147483647", "0"]',
        b'["1e-320", "2", "2147483647", "1"]',
        b"[" * 300,
    ]
    seeds = [
        bytes([6, 0]) + b"\n".join(clicks),                 # every click, one byte at a time
        bytes([2, 255]) + b"\n".join(clicks) + b"\n",       # in large pieces
        bytes([3, 2]) + b"\n".join(kinds),
        bytes([7, 40]) + b"\n".join(kinds * 3) + b"\n",
        bytes([0, 1]) + b"\n".join(c for pair in zip(clicks, kinds * 3) for c in pair),
    ]
    target = os.path.join(root, "batch_stream")
    os.makedirs(target, exist_ok=True)
    for number, seed in enumerate(seeds, 1):
        with open(os.path.join(target, "seed-%03d" % number), "wb") as f:
            f.write(seed)


main()
