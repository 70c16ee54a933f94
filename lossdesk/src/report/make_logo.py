#!/usr/bin/env python3
"""Draws the report's default logo, logo_quorvel.gif (92 x 30, GIF89a), from a 5 x 7 pixel font.

Run once when the drawing changes: python3 make_logo.py logo_quorvel.gif
"""
import sys

FONT = {
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}
WIDTH, HEIGHT = 92, 30
WHITE, BLUE, RED, GREY = 0, 1, 2, 3
PALETTE = [(255, 255, 255), (0, 51, 153), (204, 0, 0), (160, 160, 160)]


def draw():
    px = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    x = 4
    for ch in "QUORVEL":
        for r, line in enumerate(FONT[ch]):
            for c, bit in enumerate(line):
                if bit == '1':
                    for dy in range(2):
                        for dx in range(2):
                            px[4 + 2 * r + dy][x + 2 * c + dx] = BLUE
        x += 12
    for c in range(4, 88):
        px[21][c] = RED
        px[22][c] = RED
    for c in range(4, 88, 3):
        px[25][c] = GREY
    return px


def lzw(indices, min_code_size=2):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    emit(clear, size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], size)
        if nxt < 4096:
            table[wk] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            nxt, size = end + 1, min_code_size + 1
        w = (k,)
    if w:
        emit(table[w], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(px):
    data = bytearray(b"GIF89a")
    data += WIDTH.to_bytes(2, "little") + HEIGHT.to_bytes(2, "little")
    data += bytes([0x81, 0, 0])  # global colour table of 4 entries
    for rgb in PALETTE:
        data += bytes(rgb)
    data += b"\x2c" + (0).to_bytes(2, "little") * 2 + WIDTH.to_bytes(2, "little") + HEIGHT.to_bytes(2, "little") + b"\x00"
    data += b"\x02"
    stream = lzw([v for row in px for v in row])
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        data += bytes([len(chunk)]) + chunk
    data += b"\x00\x3b"
    return bytes(data)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(gif(draw()))
