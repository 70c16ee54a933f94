#!/usr/bin/env python3
"""Checks the numbers of the XML report goldens against values computed here, outside the
code under test, from the fixture cable's inputs (tests/report_fixture.h holds the same
inputs; keep both in step).

The model's formulas are the published ones of the results model: single-precision inputs,
double arithmetic, single-precision ORL and sensitivity (struct rounds to single precision);
decibels are 10*log10 (math.log10); the digit cut is a decimal rounding half away from zero
(decimal.ROUND_HALF_UP) of the printed text; typed doubles are read back with float().

Usage: xml_report_check.py <folder of the goldens>
"""
import math
import struct
import sys
import xml.etree.ElementTree as ET
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

NO_VALUE = 9999.0
NOT_MEASURED = struct.unpack("<d", struct.pack("<Q", 0xFFF8000500000001))[0]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---------------------------------------------------------------------------------------------
# The fixture's inputs

THRESHOLDS = [  # wavelength, insertion loss (plain), per km, ORL, power
    (1.31e-6, 0.45, 0.9, 3.1622776601683795e-05, 1e-4),
    (1.55e-6, 0.6, 0.95, 1e-05, 5e-4),
]
LENGTH_F10 = 5123.4

# Bisweep records in the cable's order after sorting: (wavelength, direction "A"/"B",
# IL (emitted, received, offset) or None, ORL (transmit, reflect, parasitic, calib offset) or None)
BISWEEP = {
    "F02": dict(length=None, m616=True, temps=(None, -5.0), branch=1, reftype=-1, timer=0.1,
                comment='second, "616"', records=[
                    (1.31e-6, "A", (1e-3, 4.6e-4, 1.0), (1e-3, 2e-3, 1e-9, 1.0)),
                    (1.31e-6, "A", None, None),
                    (1.31e-6, "B", (1e-3, 4.4e-4, 1.0), (1e-3, 5e-8, 1e-9, 1.0)),
                    (1.55e-6, "A", (1e-3, 7e-4, 1.0), (1e-3, 9e-9, 1e-9, 1.0)),
                    (1.55e-6, "B", None, (1e-3, 3e-8, 1e-9, 1.0)),
                ]),
    "F10": dict(length=LENGTH_F10, m616=False, temps=(23.5, None), branch=2, reftype=1, timer=12.25,
                comment="a  b c", records=[
                    (1.31e-6, "A", (1e-3, 5e-4, 1.0), (1e-3, 2e-8, 1e-9, 1.0)),
                    (1.31e-6, "B", (1e-3, 4e-4, 1.0), (2e-3, 8e-8, 2e-9, 1.0)),
                    (1.55e-6, "A", (1.2e-3, 6e-4, 0.8), (1e-3, 1.05e-8, 1e-9, 1.0)),
                    (1.55e-6, "B", (1e-3, 6.5e-4, 1.0), (1e-3, 1.2e-9, 1e-9, 1.0)),
                ]),
}
POWER = dict(id="", wavelength=1.55e-6, power=2.5e-4, watt_digits=4, dbm_digits=3)
IL = dict(id="F07", wavelength=1.31e-6, power=2e-4, reference=1e-3, watt_digits=4, dbm_digits=4)
ORL = dict(id="F01", wavelength=1.31e-6, transmit=1e-3, reflect=3e-8, parasitic=1e-9, reference=1.0)

GOLDENS = {  # file: power unit, length unit, thresholds per length
    "xml_report_all.xml": ("dBm", "km", True),
    "xml_report_no_logo_no_reference.xml": ("W", "m", False),
    "xml_report_flags_off.xml": ("W", "mi", False),
}
LENGTH_FACTORS = {"m": (1.0, 0), "km": (1000.0, 4), "ft": (0.3048, 0), "kft": (304.8, 4), "mi": (1609.344, 3)}


# ---------------------------------------------------------------------------------------------
# The model's formulas

def il_bisweep(emitted, received, offset):
    e = f32(emitted)
    return 0.0 if e == 0 else (f32(received) / e) / f32(offset)


def orl(transmit, reflect, parasitic, ref):
    return f32((f32(reflect) - f32(parasitic)) * f32(ref) / f32(transmit))


def sensitivity(transmit, parasitic, ref):
    return f32(f32(parasitic) / f32(transmit) * f32(0.5011872) * f32(ref))


def items_at(wavelength):
    return [t for t in THRESHOLDS if abs(t[0] - wavelength) <= 1e-9]


def passes_il(wavelength, ratio, per_length, length):
    for _, plain, per_km, _, _ in items_at(wavelength):
        if per_length:
            if -10 * math.log(per_km) < -10 * math.log(ratio) / (length / 1000):
                return False
        elif plain > ratio:
            return False
    return True


def passes_orl(wavelength, ratio):
    return all(not (t[3] < ratio) for t in items_at(wavelength))


def passes_power(wavelength, watts):
    return all(not (watts < t[4]) for t in items_at(wavelength))


# ---------------------------------------------------------------------------------------------
# The report's texts

def sci(x):
    mantissa, exponent = ("%.10e" % x).split("e")
    return "%se%s%03d" % (mantissa, exponent[0], abs(int(exponent)))


def loss_text(r):
    if r == NO_VALUE:
        return ""
    if not math.isfinite(r) or r < 0:
        return "Invld"
    if r == 0:
        return ""   # the log of 0 is not finite
    return "%.2f" % -(10 * math.log10(r))


def power_text(w, unit):
    if w == NO_VALUE or not math.isfinite(w):
        return ""
    if unit == "W":
        return sci(w)
    if w <= 0:
        return "Invld"
    return "%.2f" % (10 * math.log10(w / 1e-3))


def orl_text(r, shown):
    if not r > 0 or 10 * math.log10(r) > 0:
        return "Invld"
    return loss_text(shown)


def cut(printed, digits):
    """The printed text rounded half away from zero to `digits` significant digits, never
    dropping a digit before the point; a scientific text keeps its exponent as printed."""
    mantissa, _, exponent = printed.partition("e")
    d = Decimal(mantissa)
    if d == 0:
        return printed
    first = d.adjusted()   # the power of ten of the first significant digit
    quantum = Decimal(1).scaleb(min(0, first - digits + 1))
    out = str(d.quantize(quantum, rounding=ROUND_HALF_UP))
    return out + ("e" + exponent if exponent else "")


def digits_text(value, unit, watt_digits, dbm_digits, as_loss=False):
    if not math.isfinite(value):
        return "Invld"
    if unit == "W":
        return cut(sci(value), watt_digits)
    if value < 0:
        return "Invld"
    v = -(10 * math.log10(value)) if as_loss else 10 * math.log10(value / 1e-3)
    return cut("%.10f" % v, dbm_digits)


def length_text(metres, unit):
    factor, decimals = LENGTH_FACTORS[unit]
    return "%.*f" % (decimals, metres / factor)


def judged(verdict, maximum=False):
    return "> Max" if maximum else ("TRUE" if verdict else "FALSE")


def nm(metres):
    return str(int(metres * 1e9))


# ---------------------------------------------------------------------------------------------
# The checks

class Checker:
    def __init__(self, name):
        self.name = name
        self.failures = 0
        self.checked = 0

    def eq(self, where, got, expected):
        self.checked += 1
        if got != expected:
            self.failures += 1
            print("%s: %s: %r, expected %r" % (self.name, where, got, expected))


def text(element):
    return element.text or ""


def check_fiber(c, where, element, comment, temps, branch, reftype, m616, timer, comments_on):
    c.eq(where + " Comment", text(element.find("Comment")) if comments_on else element.find("Comment"),
         comment if comments_on else None)
    for name, value in zip(("TemperatureA", "TemperatureB"), temps):
        got = float(text(element.find(name)))
        if value is None:
            c.eq(where + " " + name, text(element.find(name)), "NaN")
        else:
            c.eq(where + " " + name, got, value)
    c.eq(where + " BranchCfg", text(element.find("BranchCfg")), str(branch))
    c.eq(where + " ReferenceType", text(element.find("ReferenceType")), str(reftype))
    c.eq(where + " Measure616", text(element.find("Measure616")), "1" if m616 else "0")
    c.eq(where + " DeltaTimer", float(text(element.find("DeltaTimer"))), timer)


def check(path):
    c = Checker(path.name)
    power_unit, length_unit, per_length = GOLDENS[path.name]
    root = ET.parse(path).getroot()
    def_ = root.find("Reports/ReportDef")

    thresholds = def_.find("Thresholds")
    if thresholds is not None:
        c.eq("LossUnit", text(thresholds.find("LossUnit")), "1" if per_length else "0")
        for item, (w, plain, per_km, orl_limit, power_limit) in zip(thresholds.findall("ThresholdValues"), THRESHOLDS):
            c.eq("ThresholdOrl", text(item.find("ThresholdOrl")), loss_text(orl_limit))
            c.eq("ThresholdPower", text(item.find("ThresholdPower")), digits_text(power_limit, power_unit, 4, 4))
            c.eq("ThresholdWavelength", text(item.find("ThresholdWavelength")), "%4.0f" % (w * 1e9))
            c.eq("ThresholdIl", text(item.find("ThresholdIl")), loss_text(per_km if per_length else plain))

    job = def_.find("JobInfo")
    if job is not None:
        c.eq("TestDate", text(job.find("TestDate")), "3/5/2024 2:07:09 PM")

    units = def_.find("TestData/SelectedUnits")
    c.eq("SelectedUnits", [text(units.find(n)) for n in ("Length", "Power", "Loss")], [length_unit, power_unit, "dB"])

    section = def_.find("TestData/BisweepSection")
    if section is not None:
        comments_on = section.find("Bisweep/Comment") is not None
        for bisweep in section.findall("Bisweep"):
            fid = text(bisweep.find("FiberID"))
            f = BISWEEP[fid]
            check_fiber(c, fid, bisweep, f["comment"], f["temps"], f["branch"], f["reftype"], f["m616"], f["timer"],
                        comments_on)
            length = f["length"]
            c.eq(fid + " FiberLength", text(bisweep.find("FiberLength")),
                 length_text(length, length_unit) if length else "N/A")
            results = bisweep.findall("BisweepResult")
            wavelengths = sorted({r[0] for r in f["records"]})
            c.eq(fid + " wavelengths", [text(r.find("Wavelength")) for r in results], [nm(w) for w in wavelengths])
            for result, w in zip(results, wavelengths):
                records = [r for r in f["records"] if r[0] == w]
                directions = [d for d in result if d.tag.startswith("Direction")]
                c.eq(fid + " directions", [d.tag[-1] for d in directions], [r[1] for r in records])
                for d, (_, direction, il, orl_in) in zip(directions, records):
                    where = "%s %s%s" % (fid, nm(w), direction)
                    if il:
                        ratio = il_bisweep(*il)
                        att = d.find("Attenuation")
                        c.eq(where + " Attenuation", (text(att), att.get("Valid")),
                             (loss_text(ratio), judged(passes_il(w, ratio, per_length, length or NO_VALUE))))
                        c.eq(where + " PowerEmitted", text(d.find("PowerEmitted")), power_text(il[0], "dBm"))
                        c.eq(where + " Offset", text(d.find("Offset")), "N/A" if f["m616"] else loss_text(f32(il[2])))
                        c.eq(where + " ReceivedPower", text(d.find("ReceivedPower")), power_text(il[1], "dBm"))
                    else:
                        c.eq(where + " no IL", d.find("Attenuation"), None)
                    if orl_in:
                        transmit, reflect, parasitic, offset = orl_in
                        r = orl(transmit, reflect, parasitic, offset)
                        s = sensitivity(transmit, parasitic, offset)
                        maximum = r < s
                        o = d.find("Orl")
                        c.eq(where + " OrlSensitivity", text(d.find("OrlSensitivity")), loss_text(s))
                        c.eq(where + " Orl", (text(o), o.get("Valid")),
                             (orl_text(r, s if maximum else r), judged(passes_orl(w, r), maximum)))
                        for name, value in (("OrlReflectPower", reflect), ("OrlCalibOffset", offset),
                                            ("ParasiticPower", parasitic), ("OrlTransmitPower", transmit)):
                            c.eq(where + " " + name, text(d.find(name)), power_text(value, power_unit))
                    else:
                        c.eq(where + " no ORL", d.find("Orl"), None)
                mean = result.find("MeanInsertionLoss")
                if len(records) == 2:
                    ratios = [il_bisweep(*r[2]) if r[2] else 0.0 for r in records]
                    c.eq(fid + " MeanInsertionLoss", text(mean), loss_text(sum(ratios) / 2))
                else:
                    c.eq(fid + " no MeanInsertionLoss", mean, None)

    section = def_.find("TestData/PowerSection")
    if section is not None:
        p = section.find("Power/PowerResult")
        c.eq("power Wavelength", text(p.find("Wavelength")), nm(POWER["wavelength"]))
        power = p.find("Power")
        c.eq("power Power", (text(power), power.get("Valid")),
             (digits_text(POWER["power"], power_unit, POWER["watt_digits"], POWER["dbm_digits"]),
              judged(passes_power(POWER["wavelength"], POWER["power"]))))

    section = def_.find("TestData/OrlSection")
    if section is not None:
        result = section.find("Orl/OrlResult")
        r = orl(ORL["transmit"], ORL["reflect"], ORL["parasitic"], ORL["reference"])
        s = sensitivity(ORL["transmit"], ORL["parasitic"], ORL["reference"])
        o = result.find("Orl")
        c.eq("ORL Orl", (text(o), o.get("Valid")), (orl_text(r, r), judged(passes_orl(ORL["wavelength"], r), r < s)))
        c.eq("ORL OrlSensitivity", text(result.find("OrlSensitivity")), loss_text(s))
        for name, value in (("OrlReflectPower", ORL["reflect"]), ("OrlReference", ORL["reference"]),
                            ("ParasiticPower", ORL["parasitic"]), ("OrlTransmitPower", ORL["transmit"])):
            c.eq("ORL " + name, text(result.find(name)), power_text(value, power_unit))
        c.eq("ORL Wavelength", text(result.find("Wavelength")), nm(ORL["wavelength"]))
        empty = section.findall("Orl")[1].find("OrlResult")
        c.eq("ORL without records", [(e.tag, text(e)) for e in empty], [("Wavelength", "")])

    section = def_.find("TestData/InsertionLossSection")
    if section is not None:
        result = section.find("InsertionLoss/InsertionLossResult")
        ratio = f32(IL["reference"]) / f32(IL["power"])
        att = result.find("Attenuation")
        # Shown in dBm whatever the unit, and never judged.
        c.eq("IL Attenuation", (text(att), att.get("Valid")),
             (digits_text(ratio, "dBm", IL["watt_digits"], IL["dbm_digits"], as_loss=True), "TRUE"))
        c.eq("IL ReceivedPower", text(result.find("ReceivedPower")),
             digits_text(IL["power"], "dBm", IL["watt_digits"], IL["dbm_digits"]))
        c.eq("IL Reference", text(result.find("Reference")), power_text(IL["reference"], "dBm"))
        c.eq("IL Wavelength", text(result.find("Wavelength")), nm(IL["wavelength"]))

    print("%s: %d values checked, %d wrong" % (path.name, c.checked, c.failures))
    return c.failures


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    # The cut itself, on the examples of the report's description.
    examples = [(sci(0.000123456), 4, "1.235e-004"), ("9.9996000000e-003", 4, "10.000e-003"),
                ("26.9897000434", 4, "26.99"), ("3.0102999566", 4, "3.010"), ("9.96", 2, "10.0"),
                ("0.0996", 2, "0.100"), ("-9.96", 2, "-10.0")]
    failures = sum(cut(t, n) != want for t, n, want in examples)
    for name in GOLDENS:
        failures += check(folder / name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
