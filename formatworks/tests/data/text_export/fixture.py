#!/usr/bin/env python3
"""The text exports expected from the text-export fixture cable, computed outside our code.

The cable is the one formatworks/tests/text_fixture.h builds (keep the two in step). Its values
go through the results model's formulas (single-precision operands, struct), the unit
converter's (10*log10 from math.log10) and printf formatting with three-digit exponents; the
outputs are the three goldens of this folder:

    text.txt       EditorAscii, separator TAB, power W, length m
    csv.csv        EditorAscii, separator ",", power dBm, length km, thresholds per length
    clipboard.txt  EditorClipboard (TAB, CR LF, power W, length km), as UTF-8

    fixture.py write   rewrites the goldens
    fixture.py check   exits 1 when a golden differs from what this script computes
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NO_VALUE = 9999.0
NOT_MEASURED = struct.unpack('<d', struct.pack('<Q', 0xFFF8000500000001))[0]
A_TO_B, B_TO_A = 0, 1


def is_not_measured(v):
    return struct.pack('<d', v) == struct.pack('<Q', 0xFFF8000500000001)


def f32(x):
    """A double rounded to single precision, as the results model rounds its operands."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


# ---------------------------------------------------------------------------------------
# The fixture (text_fixture.h)

JOB = [  # (label or kind, value)
    ('Id:', 'Job 12, north'), ('Contractor:', 'Acme "Fibre" Ltd'), ('Customer:', 'City\tNet'),
    ('Reason:', 'Acceptance\r\nsecond line'), ('title', 'A&B'), ('field', '<x>'),
    ('title', 'Bell\x01'), ('field', ''), ('Operator A:', 'Ana'), ('Unit A:', 'QMB-7740'),
    ('Serial Number A:', 'SN,001'), ('Operator B:', ''), ('Unit B:', 'HLT-640'),
    ('Serial Number B:', 'SN"002"'),
]
JOB_DATE = 38153.0 + (14 * 3600 + 3 * 60 + 27.6) / 86400.0
CABLE = [
    ('Id:', 'Cable,1'), ('Manufacturer:', 'Mfg "Q"'), ('Type:', 'Type\tX'),
    ('Comment:', 'a,b\r\nc\td "e"'), ('title', 'T1'), ('field', 'F&1'), ('title', '<T2>'),
    ('field', 'x\r\ny'), ('Location A:', 'Here'), ('Location B:', 'There'),
]
THRESHOLD_TITLE = 'Acceptance, "A"'
LIMITS = [(1.31e-6, 0.5, 1e-3, 1e-5), (1.55e-6, 9999.0, 3.16e-4, 2e-5)]  # wavelength, IL, ORL, power

# The length the dispersion fit gives for F3's group delays (a single-precision result of the
# results model), in metres.
F3_LENGTH = 10007.341796875


def record(direction, nm, **values):
    r = dict(dir=direction, display=nm * 1e-9, source=(nm + 0.25) * 1e-9)
    r.update(values)
    return r


# Fibre tests in insertion order.
FIBRES = [
    dict(id='F3', type=1, comment='end, A\r\nsplice\tok', date=38153.0 + 86399.6 / 86400.0,
         tempA=21.5, tempB=22.25, fiberType=3, refType=1, hasLength=True, is616=False,
         records=[record(d, nm, il=(1e-3, recv, 0.9), orl=(0.5, refl, 1e-6, 1.1))
                  for d, nm, recv, refl in [(B_TO_A, 1550, 4.2e-4, 3e-4), (A_TO_B, 1550, 4.4e-4, 2e-4),
                                            (B_TO_A, 1310, 4.6e-4, 1.5e-4), (A_TO_B, 1310, 4.8e-4, 1e-4)]]),
    dict(id='', type=1, comment='', date=38153.25, tempA=NOT_MEASURED, tempB=20.0, fiberType=-1, refType=3,
         hasLength=False, is616=True,
         records=[record(A_TO_B, 1310, il=(1e-3, 1e-3, 1.0), orl=(1e-3, 2e-3, 0.0, 1.0)),
                  record(B_TO_A, 1550, il=(2e-3, 1e-3, 1.0))]),
    dict(id='F1', type=4, comment='pwr', date=-1.25, tempA=23.0, branch=0,
         records=[record(A_TO_B, 1550, power=2.5e-5), record(A_TO_B, 1310, power=1e-3)]),
    dict(id='F2', type=3, comment='', date=38153.5, tempA=NOT_MEASURED, branch=2,
         records=[record(A_TO_B, 1310, ilref=(5e-4, 1e-3)), record(B_TO_A, 1310, ilref=(4e-4, 1e-3)),
                  record(A_TO_B, 1550)]),
    dict(id='F0', type=2, comment='orl "ok"', date=3.0e6, tempA=-5.0, branch=0,
         records=[record(A_TO_B, 1310, orlref=(1e-3, 2e-6, 1e-8, 1.05)),
                  record(A_TO_B, 1550, orlref=(1e-3, 4e-6, 2e-8, NOT_MEASURED))]),
]

# ---------------------------------------------------------------------------------------
# The results model's formulas (operands in single precision)


def insertion_loss(fibre, r):
    if fibre['type'] == 1:
        emitted, received, offset = r['il']
        if f32(emitted) == 0.0:
            return 0.0
        return (f32(received) / f32(emitted)) / f32(offset)
    power, reference = r['ilref']
    return f32(reference) / f32(power)


def orl_operands(r):
    if 'orl' in r:
        return r['orl']          # Bisweep: the fourth value is the ORL offset
    emitted, reflected, parasitic, reference = r['orlref']
    return emitted, reflected, parasitic, 1.0 if is_not_measured(reference) else reference


def orl(r):
    emitted, reflected, parasitic, reference = orl_operands(r)
    return f32((f32(reflected) - f32(parasitic)) * f32(reference) / f32(emitted))


def sensitivity(r):
    emitted, reflected, parasitic, reference = orl_operands(r)
    return f32(f32(parasitic) / f32(emitted) * f32(0.5011872) * f32(reference))


def loss_average(fibre, display):
    total, count, average = 0.0, 0, 0.0
    for r in fibre['records']:
        if r['display'] == display:
            count += 1
            total += insertion_loss(fibre, r)
            average = total / count
    return average


# ---------------------------------------------------------------------------------------
# The unit converter and the value texts


def watt_to_dbm(w):
    return 10.0 * math.log10(w / 1e-3) if w > 0 else (-math.inf if w == 0 else math.nan)


def ratio_to_db(r):
    return 10.0 * math.log10(r) if r > 0 else (-math.inf if r == 0 else math.nan)


def sci(v):
    """printf "%.10e" with the exponent's sign and three digits."""
    mantissa, exponent = ('%.10e' % v).split('e')
    return '%se%s%03d' % (mantissa, exponent[0], abs(int(exponent)))


class Units:
    def __init__(self, power, length):
        self.power, self.length = power, length
        self.loss = 'W/W' if power == 'W' else 'dB'

    def power_text(self, w):
        if w == NO_VALUE:
            return ''
        if not math.isfinite(w):
            return 'Invld'
        if self.power == 'dBm':
            if w < 0:
                return 'Invld'
            d = watt_to_dbm(w)
            return '%2.10f' % d if math.isfinite(d) else 'Invld'
        return sci(w)

    def loss_text(self, r):
        if r == NO_VALUE:
            return ''
        if not math.isfinite(r):
            return 'N/A' if is_not_measured(r) else 'Invld'
        if self.loss == 'dB':
            if r < 0:
                return 'Invld'
            d = ratio_to_db(r)
            return '%2.10f' % -d if math.isfinite(d) else ''
        return sci(r)

    def length_text(self, m):
        if m == NO_VALUE or not math.isfinite(m):
            return ''
        return {'m': '%.0f' % m, 'km': '%.4f' % (m / 1000.0)}[self.length]

    def orl_text(self, r):
        d = -ratio_to_db(r)
        if d < 0 or math.isnan(d) or not r > 0:
            return 'Invld'
        return self.loss_text(r)


def whole_nm(metres):
    """Whole nanometres: truncated toward zero, but within 0.001 nm below a whole one counts as it."""
    nm = metres * 1e9
    whole = math.trunc(nm)
    if nm > 0 and whole + 1 - nm <= 0.001:
        whole += 1
    return whole


def nm_text(metres):
    return '%d' % whole_nm(metres)


def date_time(d):
    """The date and time of an OLE date rounded to the second (empty outside years 100-9999)."""
    if not (-657435.0 < d < 2958466.0):
        return '', ''
    days = math.trunc(d)
    ms = math.floor(abs(d - days) * 86400000 + 0.5)
    ms = (ms + 500) // 1000 * 1000
    if ms >= 86400000:
        ms -= 86400000
        days += 1
    import datetime
    day = datetime.date(1899, 12, 30) + datetime.timedelta(days=days)
    s = ms // 1000
    return day.strftime('%Y/%m/%d'), '%02d:%02d:%02d' % (s // 3600, s // 60 % 60, s % 60)


def cleaned(comment):
    return comment.replace('\r', ' ').replace('\n', ' ').replace('\t', ' ').replace(',', '')


# ---------------------------------------------------------------------------------------
# The sections


class Output:
    def __init__(self, sep, units, quote):
        self.sep, self.units, self.quote = sep, units, quote
        self.lines = []

    def field(self, text):
        if self.quote and any(c in text for c in ',"\r\n'):
            return '"' + text.replace('"', '""') + '"'
        return text

    def row(self, fields, trailing=False):
        self.lines.append(self.sep.join(self.field(f) for f in fields) + (self.sep if trailing else ''))

    def title(self, text):
        self.lines += ['', text, '']


def sorted_fibres():
    return sorted(FIBRES, key=lambda f: f['id'])


def sorted_records(fibre):
    return sorted(fibre['records'], key=lambda r: (r['source'], r['dir']))


def has(r, kind):
    return kind in r


def results(out, kind):
    u = out.units
    names = {
        4: ('Power Results', ['Fiber Id', 'Wavelength (nm)', 'Power A (%s)' % u.power, 'Comment',
                              'Wavelength A (m)', 'Temperature A (C)', 'Date', 'Time']),
        3: ('Referenced Power', ['Fiber Id', 'Wavelength (nm)', 'Loss A (%s)' % u.loss,
                                 'Reference (%s)' % u.power, 'Comment', 'Wavelength A (m)',
                                 'Temperature A (C)', 'Date', 'Time']),
        2: ('ORL Results', ['Fiber Id', 'Wavelength (nm)', 'ORL A (%s)' % u.loss,
                            'Sensitivity ORL (%s)' % u.loss, 'Reference (%)', 'Comment',
                            'Wavelength A (m)', 'Temperature A (C)', 'Date', 'Time']),
        1: ('Bisweep Results', ['Fiber Id', 'Wavelength (nm)'] +
            ['%s (%s)' % (n, u.loss) for n in ['Loss A', 'Loss A Reference', 'Loss B', 'Loss B Reference',
                                              'Average Loss', 'ORL A', 'Sensitivity ORL A']] +
            ['ORL A Reference (%)', 'ORL B (%s)' % u.loss, 'Sensitivity ORL B (%s)' % u.loss,
             'ORL B Reference (%)', 'Length (%s)' % u.length, 'Comment', 'Wavelength A (m)',
             'Wavelength B (m)', 'Temperature A (C)', 'Temperature B (C)', 'Date', 'Time', 'Fiber Type',
             'Reference Type']),
    }
    fibres = [f for f in sorted_fibres() if f['type'] == kind]
    if not fibres:
        return
    title, columns = names[kind]
    out.title(title)
    out.row(columns, trailing=kind == 1)
    wavelengths = sorted({r['display'] for f in FIBRES if f['type'] == 1 for r in f['records']})
    for f in fibres:
        if kind == 1:
            bisweep_rows(out, f, wavelengths)
        else:
            single_rows(out, f, kind)


def temperature(t, na=False):
    if na or is_not_measured(t):
        return 'N/A'
    return '' if t == NO_VALUE or math.isnan(t) else sci(t)


def single_rows(out, f, kind):
    u = out.units
    recs = sorted_records(f)
    date, time = date_time(f['date'])
    i = 0
    while i < len(recs):
        r = recs[i]
        nxt = recs[i + 1] if i + 1 < len(recs) else None
        i += 2 if (nxt and r['dir'] == A_TO_B and nxt['dir'] == B_TO_A and r['display'] == nxt['display']) else 1
        fields = [f['id'], nm_text(r['display'])]
        if kind == 4:
            fields.append(u.power_text(r['power']) if has(r, 'power') else '')
        elif kind == 3:
            loss = insertion_loss(f, r) if has(r, 'ilref') else NO_VALUE
            shown = loss if u.loss == 'dB' or loss == NO_VALUE else 1.0 / loss
            fields.append(u.loss_text(shown))
            fields.append(u.power_text(r['ilref'][1]) if has(r, 'ilref') else
                          {1: 'Loop Back', 2: 'Side by Side'}.get(f['branch'], 'Unknown'))
        else:
            fields.append(u.orl_text(orl(r)))
            fields.append(u.loss_text(sensitivity(r)))
            q = r['orlref'][3]
            fields.append('N/A' if is_not_measured(q) else '%.2f' % (0.0 if q == 0 else (q - 1.0) * 100.0))
        fields += [cleaned(f['comment']), sci(r['source']), temperature(f['tempA']), date, time]
        out.row(fields)


def bisweep_rows(out, f, wavelengths):
    u = out.units
    date, time = date_time(f['date'])
    recs = sorted_records(f)
    for w in wavelengths:
        a = b = None
        for r in recs:
            if whole_nm(r['display']) == whole_nm(w):
                if r['dir'] == A_TO_B:
                    a = r
                else:
                    b = r
        if a is None and b is None:
            continue
        side = {}
        for name, r in (('a', a), ('b', b)):
            s = dict(loss=NO_VALUE, ref=NO_VALUE, orl=NO_VALUE, sens=NO_VALUE, orlref=NO_VALUE, src=NO_VALUE)
            if r is not None:
                display = r['display']
                s['src'] = r['source']
                if has(r, 'il'):
                    s['loss'], s['ref'] = insertion_loss(f, r), r['il'][2]
                if has(r, 'orl'):
                    s['orl'], s['sens'], s['orlref'] = orl(r), sensitivity(r), 0.0
            side[name] = s
        A, B = side['a'], side['b']
        average = loss_average(f, display) if A['loss'] != NO_VALUE and B['loss'] != NO_VALUE else NO_VALUE
        na = 'N/A'

        def orl_a(v):
            return '' if v == NO_VALUE or math.isnan(v) else u.orl_text(v)
        fields = [
            f['id'], nm_text(display),
            u.loss_text(A['loss']), na if f['is616'] else u.loss_text(A['ref']),
            u.loss_text(B['loss']), na if f['is616'] else u.loss_text(B['ref']),
            u.loss_text(average),
            orl_a(A['orl']), u.loss_text(A['sens']), u.loss_text(A['orlref']),
            orl_a(B['orl']), u.loss_text(B['sens']), u.loss_text(B['orlref']),
            u.length_text(F3_LENGTH) if f['hasLength'] else na,
            cleaned(f['comment']),
            '' if A['src'] == NO_VALUE else sci(A['src']), '' if B['src'] == NO_VALUE else sci(B['src']),
            temperature(f['tempA']), temperature(f['tempB'], f['is616']), date, time,
            {0: 'Multimode Fiber', 1: '50 microns', 2: '62.5 microns', 3: '9/125 microns'}.get(f['fiberType'], na),
            {0: 'No ref', 1: 'Loop Back', 2: 'Side by Side'}.get(f['refType'], na),
        ]
        out.row(fields, trailing=True)


def thresholds(out, per_length):
    u = out.units
    out.title('Threshold')
    out.row(['Name:', THRESHOLD_TITLE])
    loss_title = 'Insertion Loss (%s/%s)' % (u.loss, u.length) if per_length else 'Insertion Loss (%s)' % u.loss
    out.row(['Wavelength (nm)', loss_title, 'ORL (%s)' % u.loss, 'Power (%s)' % u.power])
    for wavelength, il, orl_limit, power in LIMITS:
        if not per_length:
            loss = u.loss_text(il)
        elif il == NO_VALUE:
            loss = 'Invld'
        else:
            loss = '%f' % (float(u.loss_text(il)) / float(u.length_text(1000.0)))
        out.row([nm_text(wavelength), loss, u.loss_text(orl_limit), u.power_text(power)])


def information(out, title, rows):
    out.title(title)
    line = []
    for label, value in rows:
        if label == 'title':
            line = [value]
            continue
        if label == 'field':
            out.row(line + [value])
            continue
        out.row([label, cleaned(value) if label == 'Comment:' else value])
    if title == 'Job Information':
        out.row(['Date:'] + list(date_time(JOB_DATE)))


def render(sep, power, length, per_length, clipboard):
    out = Output(sep, Units(power, length), quote=sep == ',')
    sections = [
        lambda: [results(out, k) for k in (1, 2, 3, 4)],
        lambda: thresholds(out, per_length),
        lambda: out.lines.append(''),                       # the fibre section: one line end
        lambda: information(out, 'Cable Information', CABLE),
        lambda: information(out, 'Job Information', JOB),
    ]
    for s in (reversed(sections) if clipboard else sections):
        s()
    text = '\n'.join(out.lines) + '\n'
    # The file turns every LF into CR LF; the clipboard's line ends are CR LF already, and a
    # value's own line breaks reach it unchanged.
    if clipboard:
        return '\r\n'.join(out.lines).encode('utf-8') + b'\r\n'
    return text.replace('\n', '\r\n').encode('utf-8')


GOLDENS = {
    'text.txt': lambda: render('\t', 'W', 'm', False, False),
    'csv.csv': lambda: render(',', 'dBm', 'km', True, False),
    'clipboard.txt': lambda: render('\t', 'W', 'km', False, True),
}


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else 'check'
    folder = sys.argv[2] if len(sys.argv) > 2 else HERE
    failed = False
    for name, make in GOLDENS.items():
        path = os.path.join(folder, name)
        expected = make()
        if mode == 'write':
            with open(path, 'wb') as f:
                f.write(expected)
            continue
        with open(path, 'rb') as f:
            if f.read() != expected:
                print('%s differs from what fixture.py computes' % path)
                failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
