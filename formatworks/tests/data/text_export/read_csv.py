#!/usr/bin/env python3
"""Reads a CSV export of the text-export fixture cable back with Python's csv module.

    read_csv.py <file.csv>

Checks, with the fixture's own texts (fixture.py): every line ends in CR LF on the bytes; the
rows of the Bisweep table have 24 fields (the last one empty), those of the ORL table 10, of the
insertion-loss table 9 and of the power table 8; every fibre id, job and cable text comes back
whole, except that each LF of a text reads back as CR LF (the file is written in text mode);
comments come back cleaned (no CR, LF or TAB, no comma). Exits 1 with the reasons otherwise.
"""
import csv
import io
import sys

import fixture

errors = []


def expect(condition, what):
    if not condition:
        errors.append(what)


def main(path):
    data = open(path, 'rb').read()
    # Every LF on the disk is part of a CR LF (the line ends, and the text mode's translation of
    # each LF inside a value).
    expect(b'\n' in data and data.count(b'\n') == data.count(b'\r\n'), 'a line feed without its carriage return')
    expect(data.endswith(b'\r\n'), 'the file does not end with CR LF')
    rows = list(csv.reader(io.StringIO(data.decode('utf-8'), newline='')))

    tables = {'Bisweep Results': 24, 'ORL Results': 10, 'Referenced Power': 9, 'Power Results': 8}
    table, widths = None, {}
    ids = set()
    for row in rows:
        if len(row) == 1 and row[0] in tables:
            table = row[0]
            continue
        if row in ([], ['']) or row[0] in ('Threshold', 'Cable Information', 'Job Information'):
            table = None if row and row[0] else table
            continue
        if table and row[0] != 'Fiber Id':
            widths.setdefault(table, set()).add(len(row))
            ids.add(row[0])
            comment = row[tables[table] - (10 if table == 'Bisweep Results' else 4)]
            expect(not any(c in comment for c in '\r\n\t,'), 'comment not cleaned: %r' % comment)
            if table == 'Bisweep Results':
                expect(row[-1] == '', 'a Bisweep row without its trailing empty field')
    for table, width in tables.items():
        expect(widths.get(table) == {width}, '%s rows have %s fields, not %d' % (table, widths.get(table), width))
    expect(ids == {f['id'] for f in fixture.FIBRES}, 'fibre ids %r' % sorted(ids))

    def text_mode(value):
        return value.replace('\n', '\r\n')

    def labelled(rows_of_section):
        found = {}
        for row in rows_of_section:
            if len(row) >= 2:
                found.setdefault(row[0], row[1:])
        return found

    def section(title):
        start = next(i for i, r in enumerate(rows) if r == [title])
        out = []
        for r in rows[start + 1:]:
            if r and r[0] in ('Cable Information', 'Job Information', 'Threshold'):
                break
            out.append(r)
        return out

    for title, entries in (('Job Information', fixture.JOB), ('Cable Information', fixture.CABLE)):
        got = labelled(section(title))
        pending = None
        for label, value in entries:
            expected = fixture.cleaned(value) if label == 'Comment:' else text_mode(value)
            if label == 'title':
                pending = text_mode(value)
            elif label == 'field':
                expect(got.get(pending) == [expected], '%s: custom %r -> %r' % (title, pending, got.get(pending)))
            else:
                expect(got.get(label) == [expected], '%s: %s %r' % (title, label, got.get(label)))
    threshold = labelled(section('Threshold'))
    expect(threshold.get('Name:') == [fixture.THRESHOLD_TITLE], 'threshold title %r' % threshold.get('Name:'))

    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
