// What the Lossdesk tests share: the GUI thread as a single-threaded apartment whose event
// loop serves its calls, a temporary folder, cables built through the real Tallyworks
// servers, and the cells of a grid as text for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "com/com.h"
#include "data/ComText.h"
#include "tallyworks/tallyworks.h"
#include "ui/flex_grid.h"
#include "ui/qt_clipboard.h"

namespace lossdesktest {

using com::Bstr;
using com::ComPtr;

// The test thread joins a single-threaded apartment once and its event loop serves it.
inline void EnsureApartment() {
    static const bool joined = [] {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_TRUE(SUCCEEDED(hr));
        EXPECT_TRUE(ui::InstallQtApartmentWake());
        return true;
    }();
    (void)joined;
}

// The controls the keyboard focus goes through by Tab (Shift+Tab when not `forward`), from the
// one that has it until it comes back, at most `limit`: a button by its caption, another
// control by its name, else by its class.
inline QStringList FocusRound(bool forward, int limit = 60) {
    QStringList names;
    QWidget* const start = QApplication::focusWidget();
    for (QWidget* w = start; w && names.size() < limit;) {
        const auto* button = qobject_cast<QAbstractButton*>(w);
        names << (button && !button->text().isEmpty() ? button->text()
                  : !w->objectName().isEmpty()        ? w->objectName()
                                                      : QString::fromLatin1(w->metaObject()->className()));
        QTest::keyClick(w, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        w = QApplication::focusWidget();
        if (w == start) break;
    }
    return names;
}

class ApartmentTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApartment(); }
};

// One result record of a test fibre.
struct Record {
    double wavelength;   // display wavelength (m)
    LONG direction;      // 0 A to B, 1 B to A
    // Bisweep loss: emitted, received, offset (the loss is received / emitted / offset).
    double emitted = 0, received = 0, offset = 0;
    bool loss = false;
    // ORL: transmitted, reflected, parasitic, calibration offset (Bisweep) or reference.
    double orlTransmitted = 0, orlReflected = 0, orlParasitic = 0, orlOffset = 0;
    bool orl = false;
    bool orlBisweep = true;
    // Power.
    double power = 0;
    LONG resolution = 0;
    bool hasPower = false;
    // Power-meter insertion loss: power and reference.
    double ilPower = 0, ilReference = 0;
    bool powerMeterLoss = false;
    double groupDelay = 0;
    bool hasGroupDelay = false;
};

inline ComPtr<ICable> NewCable() {
    ComPtr<ICable> cable;
    EXPECT_EQ(S_OK, com::CreateInstance(CLSID_Cable, &cable));
    return cable;
}

inline ComPtr<IFiberTest> NewFiber(const QString& id, LONG type, const std::vector<Record>& records,
                                  LONG requestedTests = 0) {
    ComPtr<IFiberTest> fiber;
    EXPECT_EQ(S_OK, com::CreateInstance(CLSID_FiberTest, &fiber));
    ComPtr<IResult> result;
    EXPECT_EQ(S_OK, fiber.As(result));
    fiber->put_FiberId(lossdesk::ToBstr(id).Get());
    fiber->put_Type(type);
    fiber->put_RequestedTest(requestedTests);
    for (const Record& r : records) {
        LONG k = 0;
        result->CreateNewResult(&k);
        result->put_DisplayWavelength(k, r.wavelength);
        result->put_SourceWavelength(k, r.wavelength);
        result->put_Direction(k, r.direction);
        if (r.hasPower) result->SetPowerResult(k, r.power, 0, 0, r.resolution, VARIANT_TRUE, VARIANT_TRUE);
        if (r.powerMeterLoss)
            result->SetInsertionLossResult(k, r.ilPower, r.ilReference, 0, 0, r.resolution, VARIANT_TRUE, VARIANT_TRUE);
        if (r.loss) result->SetInsertionLossBisweepResult(k, r.emitted, r.received, r.offset, VARIANT_TRUE, VARIANT_TRUE);
        if (r.orl) {
            if (r.orlBisweep)
                result->SetOrlBisweepResult(k, r.orlTransmitted, r.orlReflected, r.orlParasitic, r.orlOffset,
                                            VARIANT_TRUE, VARIANT_TRUE);
            else
                result->SetOrlResult(k, r.orlTransmitted, r.orlReflected, r.orlParasitic, r.orlOffset, VARIANT_TRUE,
                                     VARIANT_TRUE);
        }
        if (r.hasGroupDelay) result->SetGroupDelayResult(k, r.groupDelay, VARIANT_TRUE, VARIANT_TRUE);
    }
    return fiber;
}

// Group delays of a fibre of `length` metres with a Sellmeier curve, tau(l) = A + B l^2 + C/l^2
// per metre, zero dispersion at 1316 nm and a slope of 90 s/m^3 there: each record gets its
// delay less the mean of all of them; returns that mean (the fibre's mean group delay).
inline double PutSellmeierDelays(std::vector<Record>& records, double length) {
    const double c = 299792458.0, l0 = 1.316e-6, s0 = 90.0;
    const double b = s0 / 8.0, cc = b * std::pow(l0, 4.0);
    const double a = 1.4682 / c - b * 1.55e-6 * 1.55e-6 - cc / (1.55e-6 * 1.55e-6);
    auto delay = [&](double l) { return length * (a + b * l * l + cc / (l * l)); };
    double mean = 0;
    for (const Record& r : records) mean += delay(r.wavelength) / static_cast<double>(records.size());
    for (Record& r : records) {
        r.groupDelay = delay(r.wavelength) - mean;
        r.hasGroupDelay = true;
    }
    return mean;
}

inline void AddThreshold(ICable* cable, double wavelength, double loss, double orl, double power) {
    ComPtr<IThreshold> threshold;
    cable->get_Threshold(&threshold);
    ComPtr<IThresholdValues> values;
    threshold->NewWavelengthThreshold(&values);
    values->put_Wavelength(wavelength);
    values->put_InsertionLoss(loss);
    values->put_Orl(orl);
    values->put_Power(power);
}

inline QString FiberId(IFiberTest* fiber) {
    Bstr id;
    fiber->get_FiberId(&id);
    return lossdesk::ToQString(id);
}

inline void SaveCable(ICable* cable, const QString& path) {
    ComPtr<ITesselBypass> bypass;
    ASSERT_EQ(S_OK, com::CreateInstance(CLSID_TesselBypass, &bypass));
    ASSERT_EQ(S_OK, bypass->WriteData(lossdesk::ToBstr(path).Get(), Bstr(u"OLTS7740").Get(), cable, VARIANT_FALSE));
}

#ifdef LOSSDESK_SAMPLE_FILE
// The shipped sample, copied once into a folder of this test program's own: a read of a results
// file holds the file's lock, so test programs running at the same time (and the run-path test
// that opens the shipped file in the program) would refuse each other's reads of one file.
inline QString SampleCopy() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString copy = dir.filePath(QStringLiteral("Sample Cable.olts"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(LOSSDESK_SAMPLE_FILE), copy)) << LOSSDESK_SAMPLE_FILE;
        QFile::setPermissions(copy, QFile::ReadOwner);
        return copy;
    }();
    return path;
}
#endif

// A grid as text: one line for the counts, one per row with its cells joined by "|", one per
// merged area. A cell is its text followed by its marks: "!" white bold on red (a failing
// value), "*" red bold (an ORL below zero), "^" red (the identifier of a failing fibre); any
// other format is written out in hexadecimal.
inline std::string CellText(const ui::FlexGrid& grid, int r, int c) {
    std::string text = grid.TextMatrix(r, c).toStdString();
    const auto back = grid.BackColorAt(r, c), fore = grid.ForeColorAt(r, c);
    const bool bold = grid.BoldAt(r, c);
    if (back == 0xFF && fore == 0xFFFFFF && bold) return text + "!";
    if (back == 0 && fore == 0xFF && bold) return text + "*";
    if (back == 0 && fore == 0xFF && !bold) return text + "^";
    if (back == 0 && fore == 0 && !bold) return text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{%06X/%06X%s}", back, fore, bold ? "/b" : "");
    return text + buffer;
}

inline std::vector<std::string> Snapshot(const ui::FlexGrid& grid) {
    std::vector<std::string> lines;
    lines.push_back("rows " + std::to_string(grid.Rows()) + " cols " + std::to_string(grid.Cols()));
    for (int r = 0; r < grid.Rows(); ++r) {
        std::string line;
        for (int c = 0; c < grid.Cols(); ++c) line += (c ? "|" : "") + CellText(grid, r, c);
        lines.push_back(line);
    }
    for (const auto& s : grid.Spans())
        lines.push_back("span " + std::to_string(s.row) + "," + std::to_string(s.col) + " " + std::to_string(s.rows) +
                        "x" + std::to_string(s.cols));
    return lines;
}

}  // namespace lossdesktest
