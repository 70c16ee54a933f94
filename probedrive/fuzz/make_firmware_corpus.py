#!/usr/bin/env python3
"""Writes the seed corpus of the firmware file's fuzz target (probedrive/fuzz/firmware-corpus):
Intel HEX records made by objcopy from fixed pseudo-random bytes (data records, the segment and
linear address records, the start records), each followed by a trailer that
probedrive/tests/firmware/make_firmware.py writes.

Usage: python3 make_firmware_corpus.py [OUTPUT_FOLDER]
"""

import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_FIRMWARE = os.path.join(HERE, "..", "tests", "firmware", "make_firmware.py")

SEEDS = [
    # name, size, objcopy options, trailer lines
    ("version-only", 32, [], ["V=HLTv0.4.0.0", "sum"]),
    ("every-key", 100, [], ["V=HLTv0.4.0.0", "N=HH-0042", "O=1F", "I=A", "C=ff", "M=7", "B=", "sum"]),
    ("lower-case", 20, [], ["--lower", "v=x1", "o=ffffffff", "sum"]),
    ("segments", 40, ["--change-addresses", "0x12340", "--set-start", "0x12345"], ["sum", "V=1", "sum"]),
    ("linear", 40, ["--change-addresses", "0x1234560", "--set-start", "0x1234567"],
     ["raw:# a note", "V=2", "sum", "I=12", "sum"]),
]


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(7740)
    with tempfile.TemporaryDirectory() as tmp:
        for name, size, options, lines in SEEDS:
            binary, records = os.path.join(tmp, name + ".bin"), os.path.join(tmp, name + ".hex")
            with open(binary, "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(size)))
            subprocess.run(["objcopy", "-I", "binary", "-O", "ihex"] + options + [binary, records], check=True)
            subprocess.run([sys.executable, MAKE_FIRMWARE] + [l for l in lines if l.startswith("--")] +
                           [records, os.path.join(out, name)] + [l for l in lines if not l.startswith("--")],
                           check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "firmware-corpus")))
