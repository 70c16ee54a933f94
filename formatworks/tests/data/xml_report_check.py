#!/usr/bin/env python3
"""Checks the values of the XML report goldens against values computed here, outside the code
under test, from the export fixture cable (text_export/fixture.py holds its inputs and the
results model's formulas: single-precision operands through struct, decibels by math.log10).

What this script adds is the report's own texts: two decimals for losses and dBm powers, the
significant-digit cut (a decimal rounding half away from zero of the printed text, never
dropping a digit before the point), the threshold verdicts, the test date, typed numbers read
back with float().

Usage: xml_report_check.py <folder of the goldens>
"""
import math
import sys
import xml.etree.ElementTree as ET
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "text_export"))
import fixture as fx  # noqa: E402  (the export fixture's inputs and formulas)

NO_VALUE = fx.NO_VALUE
GOLDENS = {  # file: power unit, length unit, thresholds per length
    "xml_report_all.xml": ("dBm", "km", True),
    "xml_report_no_logo_no_reference.xml": ("W", "m", False),
    "xml_report_flags_off.xml": ("W", "mi", False),
}
LENGTH_FACTORS = {"m": (1.0, 0), "km": (1000.0, 4), "ft": (0.3048, 0), "kft": (304.8, 4), "mi": (1609.344, 3)}
# Display digits of the power and insertion-loss records (their packed resolution 0x304).
WATT_DIGITS, DBM_DIGITS = 4, 3


# ---------------------------------------------------------------------------------------------
# Thresholds (fixture.LIMITS: wavelength, insertion loss, ORL, power)

def items_at(wavelength):
    return [t for t in fx.LIMITS if abs(t[0] - wavelength) <= 1e-9]


def passes_il(wavelength, ratio, per_length, length):
    for _, limit, _, _ in items_at(wavelength):
        if per_length:
            if -10 * math.log(limit) < -10 * math.log(ratio) / (length / 1000):
                return False
        elif limit > ratio:
            return False
    return True


def passes_orl(wavelength, ratio):
    return all(not (t[2] < ratio) for t in items_at(wavelength))


def passes_power(wavelength, watts):
    return all(not (watts < t[3]) for t in items_at(wavelength))


# ---------------------------------------------------------------------------------------------
# The report's texts

def loss_text(r):
    if r == NO_VALUE:
        return ""
    if not math.isfinite(r) or r < 0:
        return "Invld"
    d = fx.ratio_to_db(r)
    return "%.2f" % -d if math.isfinite(d) else ""


def power_text(w, unit):
    if w == NO_VALUE or not math.isfinite(w):
        return ""
    if unit == "W":
        return fx.sci(w)
    d = fx.watt_to_dbm(w) if w >= 0 else math.nan
    return "%.2f" % d if math.isfinite(d) else "Invld"


def orl_text(r, shown):
    if not r > 0 or fx.ratio_to_db(r) > 0:
        return "Invld"
    return loss_text(shown)


def cut(printed, digits):
    mantissa, _, exponent = printed.partition("e")
    d = Decimal(mantissa)
    if d == 0:
        return printed   # no digit counts: every digit is kept
    quantum = Decimal(1).scaleb(min(0, d.adjusted() - digits + 1))
    return str(d.quantize(quantum, rounding=ROUND_HALF_UP)) + ("e" + exponent if exponent else "")


def digits_text(value, unit, watt_digits, dbm_digits, as_loss=False):
    if not math.isfinite(value):
        return "Invld"
    if unit == "W":
        return cut(fx.sci(value), watt_digits)
    if value < 0:
        return "Invld"
    v = -fx.ratio_to_db(value) if as_loss else fx.watt_to_dbm(value)
    return cut("%.10f" % v, dbm_digits) if math.isfinite(v) else "Invld"


def length_text(metres, unit):
    factor, decimals = LENGTH_FACTORS[unit]
    return "%.*f" % (decimals, metres / factor)


def date_text(d):
    date, time = fx.date_time(d)
    if not date:
        return ""
    y, m, day = (int(x) for x in date.split("/"))
    h, mi, s = (int(x) for x in time.split(":"))
    date = "%d/%d/%04d" % (m, day, y)
    time = "%d:%02d:%02d %s" % (h % 12 or 12, mi, s, "AM" if h < 12 else "PM")
    if (y, m, day) == (1899, 12, 30):
        return time
    return date if (h, mi, s) == (0, 0, 0) else date + " " + time


def judged(verdict, maximum=False):
    return "> Max" if maximum else ("TRUE" if verdict else "FALSE")


# ---------------------------------------------------------------------------------------------
# The checks

class Checker:
    def __init__(self, name):
        self.name, self.failures, self.checked = name, 0, 0

    def eq(self, where, got, expected):
        self.checked += 1
        if got != expected:
            self.failures += 1
            print("%s: %s: %r, expected %r" % (self.name, where, got, expected))


def text(element):
    return "" if element is None else (element.text or "")


def fibre_by_id(fid):
    return next(f for f in fx.FIBRES if f["id"] == fid)


def check_fibre_elements(c, fibre, element):
    fid = fibre["id"]
    comment = element.find("Comment")
    if comment is not None:
        c.eq(fid + " Comment", text(comment), fibre["comment"].replace("\r", " ").replace("\n", " ").replace("\t", " "))
    for name, key in (("TemperatureA", "tempA"), ("TemperatureB", "tempB")):
        value = fibre.get(key, 0.0)
        got = text(element.find(name))
        c.eq(fid + " " + name, got if math.isnan(value) else float(got), "NaN" if math.isnan(value) else value)
    c.eq(fid + " BranchCfg", int(text(element.find("BranchCfg"))), fibre.get("branch", 0))
    c.eq(fid + " ReferenceType", int(text(element.find("ReferenceType"))), fibre.get("refType", 0))
    c.eq(fid + " Measure616", text(element.find("Measure616")), "1" if fibre.get("is616") else "0")
    c.eq(fid + " DeltaTimer", float(text(element.find("DeltaTimer"))), 0.0)


def check_bisweep(c, element, power_unit, length_unit, per_length):
    fibre = fibre_by_id(text(element.find("FiberID")))
    fid = fibre["id"] or "(empty)"
    check_fibre_elements(c, fibre, element)
    length = fx.F3_LENGTH if fibre["hasLength"] else None
    c.eq(fid + " FiberLength", text(element.find("FiberLength")), length_text(length, length_unit) if length else "N/A")
    records = fx.sorted_records(fibre)
    wavelengths = sorted({r["display"] for r in records})
    results = element.findall("BisweepResult")
    c.eq(fid + " wavelengths", [text(r.find("Wavelength")) for r in results], [fx.nm_text(w) for w in wavelengths])
    for result, w in zip(results, wavelengths):
        matching = [r for r in records if r["display"] == w]
        directions = [d for d in result if d.tag.startswith("Direction")]
        c.eq(fid + " directions", [d.tag for d in directions],
             ["DirectionA" if r["dir"] == fx.A_TO_B else "DirectionB" for r in matching])
        for d, r in zip(directions, matching):
            where = "%s %s%s" % (fid, fx.nm_text(w), d.tag[-1])
            if "il" in r:
                emitted, received, offset = r["il"]
                ratio = fx.insertion_loss(fibre, r)
                att = d.find("Attenuation")
                c.eq(where + " Attenuation", (text(att), att.get("Valid")),
                     (loss_text(ratio), judged(passes_il(w, ratio, per_length, length or NO_VALUE))))
                c.eq(where + " PowerEmitted", text(d.find("PowerEmitted")), power_text(emitted, "dBm"))
                c.eq(where + " Offset", text(d.find("Offset")), "N/A" if fibre.get("is616") else loss_text(offset))
                c.eq(where + " ReceivedPower", text(d.find("ReceivedPower")), power_text(received, "dBm"))
            else:
                c.eq(where + " without loss", d.find("Attenuation"), None)
            if "orl" in r:
                transmit, reflect, parasitic, offset = r["orl"]
                o, s = fx.orl(r), fx.sensitivity(r)
                maximum = o < s
                element_orl = d.find("Orl")
                c.eq(where + " OrlSensitivity", text(d.find("OrlSensitivity")), loss_text(s))
                c.eq(where + " Orl", (text(element_orl), element_orl.get("Valid")),
                     (orl_text(o, s if maximum else o), judged(passes_orl(w, o), maximum)))
                for name, value in (("OrlReflectPower", reflect), ("OrlCalibOffset", offset),
                                    ("ParasiticPower", parasitic), ("OrlTransmitPower", transmit)):
                    c.eq(where + " " + name, text(d.find(name)), power_text(value, power_unit))
            else:
                c.eq(where + " without ORL", d.find("Orl"), None)
        mean = result.find("MeanInsertionLoss")
        c.eq(fid + " MeanInsertionLoss", None if mean is None else text(mean),
             loss_text(fx.loss_average(fibre, w)) if len(matching) == 2 else None)


def check(path):
    c = Checker(path.name)
    power_unit, length_unit, per_length = GOLDENS[path.name]
    report = ET.parse(path).getroot().find("Reports/ReportDef")

    thresholds = report.find("Thresholds")
    if thresholds is not None:
        c.eq("LossUnit", text(thresholds.find("LossUnit")), "1" if per_length else "0")
        items = thresholds.findall("ThresholdValues")
        c.eq("threshold items", len(items), len(fx.LIMITS))
        for item, (w, il, orl_limit, power) in zip(items, fx.LIMITS):
            c.eq("ThresholdOrl", text(item.find("ThresholdOrl")), loss_text(orl_limit))
            c.eq("ThresholdPower", text(item.find("ThresholdPower")), digits_text(power, power_unit, 4, 4))
            c.eq("ThresholdWavelength", text(item.find("ThresholdWavelength")), "%4d" % fx.whole_nm(w))
            c.eq("ThresholdIl", text(item.find("ThresholdIl")), loss_text(il))

    job = report.find("JobInfo")
    if job is not None:
        c.eq("TestDate", text(job.find("TestDate")), date_text(fx.JOB_DATE))

    units = report.find("TestData/SelectedUnits")
    c.eq("SelectedUnits", [text(units.find(n)) for n in ("Length", "Power", "Loss")], [length_unit, power_unit, "dB"])

    sections = {s.tag: s for s in report.find("TestData")}
    expected_ids = {tag: [f["id"] for f in fx.sorted_fibres() if f["type"] == t]
                    for tag, t in (("BisweepSection", 1), ("PowerSection", 4), ("OrlSection", 2),
                                   ("InsertionLossSection", 3))}
    for tag, section in sections.items():
        if tag in expected_ids:
            c.eq(tag + " fibres", [text(e.find("FiberID")) for e in section], expected_ids[tag])

    for element in sections.get("BisweepSection", []):
        check_bisweep(c, element, power_unit, length_unit, per_length)

    for element in sections.get("PowerSection", []):
        fibre = fibre_by_id(text(element.find("FiberID")))
        check_fibre_elements(c, fibre, element)
        r = fx.sorted_records(fibre)[0]
        result = element.find("PowerResult")
        c.eq("power Wavelength", text(result.find("Wavelength")), fx.nm_text(r["display"]))
        power = result.find("Power")
        c.eq("power Power", (text(power), power.get("Valid")),
             (digits_text(r["power"], power_unit, WATT_DIGITS, DBM_DIGITS), judged(passes_power(r["display"], r["power"]))))

    for element in sections.get("OrlSection", []):
        fibre = fibre_by_id(text(element.find("FiberID")))
        check_fibre_elements(c, fibre, element)
        r = fx.sorted_records(fibre)[0]
        result = element.find("OrlResult")
        o, s = fx.orl(r), fx.sensitivity(r)
        emitted, reflected, parasitic, reference = r["orlref"]
        got = result.find("Orl")
        c.eq("ORL Orl", (text(got), got.get("Valid")), (orl_text(o, o), judged(passes_orl(r["display"], o), o < s)))
        c.eq("ORL OrlSensitivity", text(result.find("OrlSensitivity")), loss_text(s))
        for name, value in (("OrlReflectPower", reflected), ("OrlReference", reference),
                            ("ParasiticPower", parasitic), ("OrlTransmitPower", emitted)):
            c.eq("ORL " + name, text(result.find(name)), power_text(value, power_unit))
        c.eq("ORL Wavelength", text(result.find("Wavelength")), fx.nm_text(r["display"]))

    for element in sections.get("InsertionLossSection", []):
        fibre = fibre_by_id(text(element.find("FiberID")))
        check_fibre_elements(c, fibre, element)
        r = fx.sorted_records(fibre)[0]
        power, reference = r["ilref"]
        result = element.find("InsertionLossResult")
        att = result.find("Attenuation")
        # Shown in dBm whatever the unit, and never judged.
        c.eq("IL Attenuation", (text(att), att.get("Valid")),
             (digits_text(fx.insertion_loss(fibre, r), "dBm", WATT_DIGITS, DBM_DIGITS, as_loss=True), "TRUE"))
        c.eq("IL ReceivedPower", text(result.find("ReceivedPower")), digits_text(power, "dBm", WATT_DIGITS, DBM_DIGITS))
        c.eq("IL Reference", text(result.find("Reference")), power_text(reference, "dBm"))
        c.eq("IL Wavelength", text(result.find("Wavelength")), fx.nm_text(r["display"]))

    print("%s: %d values checked, %d wrong" % (path.name, c.checked, c.failures))
    return c.failures


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent)
    failures = 0
    # The cut itself, on the examples of the report's description.
    for printed, n, want in [(fx.sci(0.000123456), 4, "1.235e-004"), ("9.9996000000e-003", 4, "10.000e-003"),
                             ("26.9897000434", 4, "26.99"), ("3.0102999566", 4, "3.010"), ("9.96", 2, "10.0"),
                             ("0.0996", 2, "0.100"), ("-9.96", 2, "-10.0")]:
        if cut(printed, n) != want:
            print("cut(%r, %d) is %r, expected %r" % (printed, n, cut(printed, n), want))
            failures += 1
    for name in GOLDENS:
        failures += check(folder / name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
