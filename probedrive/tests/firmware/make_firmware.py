#!/usr/bin/env python3
"""Writes a firmware file for the tests: an Intel HEX file (made by objcopy or srec_cat) and a
trailer after it, with the trailer's CRCs computed here (binascii), not by the driver's code.

Usage:
    python3 make_firmware.py [OPTIONS] HEX OUT LINE...

LINE, in the order they go into the trailer:
    K=VALUE     a key line: the nine-character prefix, "-", the key K (one character, written as
                given), the value, and the line CRC
    sum         a checksum line: the prefix, "*", the running CRC over the key lines before it
                (four digits), and the line CRC
    sum=TEXT    a checksum line carrying TEXT in place of the running CRC, with its line CRC
    raw:TEXT    TEXT as a line of its own, with nothing added

OPTIONS:
    --prefix TEXT   the nine characters that begin each key and checksum line
    --lower         write the CRC digits in lower case
    --eol lf        end the trailer lines with LF alone (default CR LF)

The CRC is CRC-16/CCITT-FALSE: binascii.crc_hqx(data, 0xFFFF). A line CRC covers the line's
characters before its four digits; the running CRC takes, from each key line, "-", the key and
the value, and is never restarted.
"""

import binascii
import sys


def main(argv):
    prefix, lower, eol = "QRV-FW-01", False, b"\r\n"
    args = list(argv)
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--prefix":
            prefix = args.pop(0)
        elif option == "--lower":
            lower = True
        elif option == "--eol":
            eol = {"lf": b"\n", "crlf": b"\r\n"}[args.pop(0)]
        else:
            raise SystemExit("unknown option " + option)
    if len(args) < 2 or len(prefix) != 9:
        raise SystemExit(__doc__)
    hex_path, out_path, lines = args[0], args[1], args[2:]
    digits = "%04x" if lower else "%04X"

    def checked(text):
        body = text.encode("latin-1", "surrogateescape")
        return body + (digits % binascii.crc_hqx(body, 0xFFFF)).encode("ascii")

    running = 0xFFFF
    trailer = b""
    for line in lines:
        if line.startswith("raw:"):
            trailer += line[4:].encode("latin-1", "surrogateescape") + eol
        elif line == "sum":
            trailer += checked(prefix + "*" + digits % running) + eol
        elif line.startswith("sum="):
            trailer += checked(prefix + "*" + line[4:]) + eol
        else:
            key, value = line.split("=", 1)
            part = "-" + key + value
            running = binascii.crc_hqx(part.encode("latin-1", "surrogateescape"), running)
            trailer += checked(prefix + part) + eol
    with open(hex_path, "rb") as f:
        records = f.read()
    with open(out_path, "wb") as f:
        f.write(records + trailer)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
