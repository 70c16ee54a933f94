#!/usr/bin/env python3
"""The handheld test set on a pseudo-terminal, for the tests of the serial link and the driver.

Written from docs/link-framing.md: it speaks the links' framing and nothing else.

Usage:
    python3 handheld_peer.py SCENARIO

SCENARIO is a JSON text (or a Python literal), or "@path" naming a file that holds one. The peer
opens a pseudo-terminal pair, prints the slave's path as the first line of its standard output,
then one JSON object a line for each event, and serves whoever opens the slave, one opener after
the other, until it is killed (or its parent goes away).

Scenario keys, all optional:
    baud           starting speed: 9600 (default), 57600 or 115200
    replies        list of rules for queries and commands, tried in order (below)
    default_reply  hex answered to a query no rule matches; absent or null: no answer
    restart        {"after": s, "hello": "hex"}: s seconds after each opener appears the handheld
                   restarts: its speed becomes 9600 and it sends a hello frame
    status         list of {"after": s, "bytes": "hex"}: status frames s seconds after an opener
                   appears
    identity       {"number": n, "second": m, "data": "hex"}: the identity answer (data padded
                   with zeros to 123 bytes: 10 reserved, then 113)
    version        {"state": 1, "text": "..."}: the version answer
    upload         {"refuse_at": offset, "save": "path", "version": "text"}: refuse the upload
                   block that starts at that offset; write each whole image received to the
                   file "save"; after a whole image, the version answer's text is "version"
    pace_received  true: frames received are taken at the line speed too (one byte per 10 bit
                   times from their arrival), as over a real line; default false
    fault_all      a fault applied to every answer

The times of "restart" and "status" run from the moment the peer sees the slave opened, before
the opener has set up and emptied its terminal: give them some tenths of a second.

A rule: {"match": "hex", "prefix": false, "reply": "hex", ...} matches a query or command whose
payload equals "match" (begins with it when "prefix" is true). More keys:
    reply       the answer's payload (hex, spaces allowed); a command is never answered
    replies     payloads used one after the other on successive matches (the last repeats)
    status      hex status payloads sent right after the answer (or after a matched command)
    fault       silence | garbage | bad_crc | short | overlong | late | hangup
    times       how many matches the fault applies to (default: all)
    delay       seconds before answering (with "late": default 2)
    raw_repeat  write "reply" raw (unframed) this many times instead of a framed answer
    u32_slice   hex of a buffer of 32-bit values (little-endian, repeated as far as needed): the
                query's payload after "match" holds u32 first and u32 count, and the answer is
                u16 length, then the 4 x count bytes of values first to first + count - 1

Events: {"event": "open"}, {"event": "closed"},
{"event": "frame", "kind": k, "seq": s, "payload": "hex", "tty_baud": t},
{"event": "speed", "baud": b}, {"event": "sent", "kind": k, "seq": s},
{"event": "upload", "bytes": n, "sha256": "hex"}, {"event": "upload_abort", "bytes": n},
{"event": "bad", "what": "..."}.
tty_baud is the slave terminal's speed as the peer reads it when the frame arrived; bytes that
arrive while it differs from the peer's own speed are dropped, as a real handheld would see noise.
"""

import ast
import binascii
import hashlib
import json
import os
import select
import sys
import termios
import time
import tty

SYNC = b"\xA5\x5A"
HEADER = 6
MAX_PAYLOAD = 1024

COMMAND, QUERY, REGISTER, IDENTITY, SPEED, HELLO, STATUS, UPLOAD, VERSION, UPLOAD_ABORT = (
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0A, 0x0B)
ANSWER = 0x80

SPEEDS = {9600: termios.B9600, 57600: termios.B57600, 115200: termios.B115200}
BAUD_OF = {v: k for k, v in SPEEDS.items()}


def crc16(data, crc=0xFFFF):
    """CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR
    (binascii's CRC-CCITT started at 0xFFFF)."""
    return binascii.crc_hqx(data, crc)


def frame(kind, seq, payload=b""):
    body = bytes([kind, seq]) + len(payload).to_bytes(2, "little") + payload
    return SYNC + body + crc16(body).to_bytes(2, "little")


def unhex(text):
    return bytes.fromhex(text or "")


def load_scenario(arg):
    if arg.startswith("@"):
        with open(arg[1:], encoding="utf-8") as f:
            arg = f.read()
    try:
        return json.loads(arg)
    except ValueError:
        return ast.literal_eval(arg)


def emit(**event):
    try:
        print(json.dumps(event), flush=True)
    except BrokenPipeError:
        # The test that started the peer is gone.
        os._exit(0)


class Reader:
    """Reassembles frames as docs/link-framing.md says a receiver does."""

    def __init__(self):
        self.buf = bytearray()

    def feed(self, data):
        self.buf += data
        frames = []
        while self.buf:
            if self.buf[0] != 0xA5 or (len(self.buf) >= 2 and self.buf[1] != 0x5A):
                nxt = self.buf.find(0xA5, 1)
                dropped = len(self.buf) if nxt < 0 else nxt
                del self.buf[:dropped]
                emit(event="bad", what="garbage %d bytes" % dropped)
                continue
            if len(self.buf) < HEADER:
                break
            length = int.from_bytes(self.buf[4:6], "little")
            if length > MAX_PAYLOAD:
                del self.buf[:1]
                emit(event="bad", what="oversized")
                continue
            whole = HEADER + length + 2
            if len(self.buf) < whole:
                break
            body = bytes(self.buf[2:HEADER + length])
            check = int.from_bytes(self.buf[HEADER + length:whole], "little")
            if crc16(body) != check:
                del self.buf[:1]
                emit(event="bad", what="bad crc")
                continue
            frames.append((body[0], body[1], body[4:]))
            del self.buf[:whole]
        return frames


class Hangup(Exception):
    """The scenario's hang-up: the peer closes the pseudo-terminal and ends."""


class OpenerGone(Exception):
    """The slave was closed while the peer wrote to it."""


class Peer:
    def __init__(self, scenario):
        self.sc = scenario or {}
        self.baud = int(self.sc.get("baud", 9600))
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        os.set_blocking(self.master, False)
        # The slave starts raw at the peer's speed, whoever opens it.
        tty.setraw(self.master)
        self.set_tty_speed(self.baud)
        self.rules = [dict(r) for r in self.sc.get("replies", [])]
        for r in self.rules:
            r["_matches"] = 0
        self.present = False
        self.timers = []          # (when, action)
        self.reader = Reader()
        self.line_free_at = 0.0
        self.received_free_at = 0.0
        self.image = bytearray()
        self.uploaded_version = None
        self.parent = os.getppid()

    # -- the line --------------------------------------------------------------------------

    def set_tty_speed(self, baud):
        attrs = termios.tcgetattr(self.master)
        attrs[4] = attrs[5] = SPEEDS[baud]
        termios.tcsetattr(self.master, termios.TCSANOW, attrs)

    def take_at_line_speed(self, count):
        """Waits until `count` bytes that have just arrived would have crossed the line."""
        now = time.monotonic()
        self.received_free_at = max(now, self.received_free_at) + count * 10.0 / self.baud
        pause = self.received_free_at - now
        if pause > 0:
            time.sleep(pause)

    def tty_baud(self):
        try:
            return BAUD_OF.get(termios.tcgetattr(self.master)[5], 0)
        except termios.error:
            return 0

    def write_raw(self, data):
        """Writes at the line speed: a pseudo-terminal would take everything at once. Each byte
        keeps the time the line gives it from the first byte on: a peer held up by a busy machine
        catches up, so that a reply never takes longer than its bytes need on the line."""
        per_second = self.baud / 10.0
        chunk = max(1, int(per_second * 0.002))
        start = max(time.monotonic(), self.line_free_at)
        for i in range(0, len(data), chunk):
            pause = start + i / per_second - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            self.write_all(data[i:i + chunk])
        self.line_free_at = start + len(data) / per_second

    def write_all(self, data):
        while data:
            try:
                n = os.write(self.master, data)
                data = data[n:]
            except BlockingIOError:
                select.select([], [self.master], [], 0.05)
            except OSError:
                raise OpenerGone()

    def send(self, kind, seq, payload=b"", damage=None):
        data = frame(kind, seq, payload)
        if damage == "bad_crc":
            data = data[:-1] + bytes([data[-1] ^ 0xFF])
        elif damage == "short":
            data = data[:HEADER + (len(data) - HEADER) // 2]
        self.write_raw(data)
        emit(event="sent", kind=kind, seq=seq)

    # -- answers ---------------------------------------------------------------------------

    def answer(self, kind, seq, payload, fault=None, delay=0.0):
        fault = fault or self.sc.get("fault_all")
        if fault == "hangup":
            raise Hangup()
        if fault == "silence":
            return
        if fault == "late":
            when = time.monotonic() + (delay or 2.0)
            self.timers.append((when, lambda: self.send(kind, seq, payload)))
            return
        if delay:
            time.sleep(delay)
        if fault == "garbage":
            self.write_raw(bytes(range(0x10, 0x30)))
        elif fault == "overlong":
            self.write_raw(SYNC + bytes([kind, seq]) + b"\xFF\xFF" + bytes(64))
        else:
            self.send(kind, seq, payload, damage=fault)

    def rule_for(self, payload):
        for r in self.rules:
            m = unhex(r.get("match"))
            if payload == m or (r.get("prefix") and payload.startswith(m)):
                return r
        return None

    @staticmethod
    def slice_of(rule, payload):
        words = unhex(rule["u32_slice"])
        values = len(words) // 4
        args = payload[len(unhex(rule.get("match"))):]
        first = int.from_bytes(args[0:4], "little")
        count = int.from_bytes(args[4:8], "little")
        data = bytearray()
        for i in range(count if values else 0):
            at = (first + i) % values * 4
            data += words[at:at + 4]
        return len(data).to_bytes(2, "little") + bytes(data)

    def on_command(self, kind, seq, payload):
        r = self.rule_for(payload)
        if r is None:
            if kind == QUERY and self.sc.get("default_reply") is not None:
                self.answer(QUERY | ANSWER, seq, unhex(self.sc["default_reply"]))
            return
        n = r["_matches"]
        r["_matches"] += 1
        fault = r.get("fault")
        if fault and r.get("times") is not None and n >= int(r["times"]):
            fault = None
        if "replies" in r:
            seq_replies = r["replies"]
            reply = unhex(seq_replies[min(n, len(seq_replies) - 1)])
        elif "u32_slice" in r:
            reply = self.slice_of(r, payload)
        else:
            reply = unhex(r.get("reply"))
        if kind == QUERY:
            if r.get("raw_repeat"):
                for _ in range(int(r["raw_repeat"])):
                    self.write_raw(reply)
            else:
                self.answer(QUERY | ANSWER, seq, reply, fault, float(r.get("delay", 0)))
        elif fault == "hangup":
            raise Hangup()
        for status in r.get("status", []):
            self.send(STATUS, 0, unhex(status))

    def on_frame(self, kind, seq, payload):
        emit(event="frame", kind=kind, seq=seq, payload=payload.hex(), tty_baud=self.tty_baud())
        if kind in (COMMAND, QUERY):
            self.on_command(kind, seq, payload)
        elif kind == REGISTER:
            self.answer(REGISTER | ANSWER, seq, b"")
        elif kind == IDENTITY:
            ident = self.sc.get("identity", {})
            data = unhex(ident.get("data"))[:123].ljust(123, b"\0")
            record = (int(ident.get("number", 0)).to_bytes(2, "little") +
                      int(ident.get("second", 0)).to_bytes(2, "little") + data)
            self.answer(IDENTITY | ANSWER, seq, record)
        elif kind == SPEED and len(payload) == 4:
            baud = int.from_bytes(payload, "little")
            if baud in SPEEDS:
                self.answer(SPEED | ANSWER, seq, b"")
                self.baud = baud
                emit(event="speed", baud=baud)
        elif kind == UPLOAD and len(payload) > 8:
            self.answer(UPLOAD | ANSWER, seq, b"\x00" if self.on_upload_block(payload) else b"\x01")
        elif kind == UPLOAD_ABORT:
            emit(event="upload_abort", bytes=len(self.image))
            self.image = bytearray()
        elif kind == VERSION:
            v = self.sc.get("version", {})
            text = self.uploaded_version if self.uploaded_version is not None else v.get("text", "")
            self.answer(VERSION | ANSWER, seq, bytes([int(v.get("state", 1))]) + text.encode("latin-1"))

    def on_upload_block(self, payload):
        """Takes one block of an image; False refuses it. Blocks come in order from offset 0."""
        offset = int.from_bytes(payload[0:4], "little")
        total = int.from_bytes(payload[4:8], "little")
        up = self.sc.get("upload", {})
        if offset == 0:
            self.image = bytearray()
        refuse = up.get("refuse_at")
        if (refuse is not None and int(refuse) == offset) or offset != len(self.image):
            return False
        self.image += payload[8:]
        if len(self.image) > total:
            emit(event="bad", what="upload beyond its total size")
            self.image = bytearray()
            return False
        if len(self.image) == total:
            if up.get("save"):
                with open(up["save"], "wb") as f:
                    f.write(self.image)
            emit(event="upload", bytes=total, sha256=hashlib.sha256(self.image).hexdigest())
            if up.get("version") is not None:
                self.uploaded_version = up["version"]
            self.image = bytearray()
        return True

    # -- openers ---------------------------------------------------------------------------

    def opened(self):
        self.present = True
        self.reader = Reader()
        self.image = bytearray()
        self.timers = []
        now = time.monotonic()
        emit(event="open")
        restart = self.sc.get("restart")
        if restart:
            self.timers.append((now + float(restart.get("after", 0)), lambda: self.restart(restart)))
        for s in self.sc.get("status", []):
            bytes_ = unhex(s.get("bytes"))
            self.timers.append((now + float(s.get("after", 0)), lambda b=bytes_: self.send(STATUS, 0, b)))

    def restart(self, restart):
        self.baud = 9600
        self.send(HELLO, 0, unhex(restart.get("hello")))

    def closed(self):
        self.present = False
        self.timers = []
        emit(event="closed")

    def run(self):
        print(self.path, flush=True)
        poller = select.poll()
        poller.register(self.master, select.POLLIN)
        while True:
            if os.getppid() != self.parent:
                return
            now = time.monotonic()
            due = [t for t in self.timers if t[0] <= now]
            self.timers = [t for t in self.timers if t[0] > now]
            try:
                for _, action in sorted(due, key=lambda t: t[0]):
                    action()
            except Hangup:
                return
            except OpenerGone:
                self.closed()
            wait = min([t[0] for t in self.timers], default=now + 0.2) - now
            events = poller.poll(max(1, int(wait * 1000)))
            flags = events[0][1] if events else 0
            if flags & select.POLLIN:
                if not self.present:
                    self.opened()
                try:
                    data = os.read(self.master, 4096)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.closed()
                    continue
                if self.tty_baud() != self.baud:
                    emit(event="bad", what="speed mismatch: line %d, peer %d" % (self.tty_baud(), self.baud))
                    continue
                if self.sc.get("pace_received"):
                    self.take_at_line_speed(len(data))
                try:
                    for kind, seq, payload in self.reader.feed(data):
                        self.on_frame(kind, seq, payload)
                except Hangup:
                    return
                except OpenerGone:
                    self.closed()
            elif flags & select.POLLHUP:
                # No one has the slave open: wait for the next opener.
                if self.present:
                    self.closed()
                time.sleep(0.01)
            elif not self.present and not (flags & select.POLLHUP):
                self.opened()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    peer = Peer(load_scenario(sys.argv[1]))
    try:
        peer.run()
    except KeyboardInterrupt:
        pass
    finally:
        os.close(peer.master)
    return 0


if __name__ == "__main__":
    sys.exit(main())
