// Fuzz target of the battery's reading of the power-supply attributes. The input is the text of
// the attribute files, each ended by a zero byte: per supply, in turn, "type", "present",
// "capacity", "status" and "online" (a file the input does not reach cannot be read). Whatever
// the texts, the reading counts no more batteries than supplies, gives a charge from 0 to 100,
// and a machine without mains supplies runs on mains while no battery discharges.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "battery/battery.h"

namespace {

constexpr const char* kNames[] = {"type", "present", "capacity", "status", "online"};
constexpr int kAttributes = 5;
constexpr int kMaxSupplies = 64;

void Check(bool promise) {
    if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> fields = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const int count = std::min<int>(kMaxSupplies, int((fields.size() + kAttributes - 1) / kAttributes));
    QStringList supplies;
    for (int i = 0; i < count; ++i) supplies << QString::number(i);
    // What a file read gives: nothing past the input, and no more than one byte over the bound.
    const auto file = [&](int supply, int k) {
        const qsizetype at = qsizetype(supply) * kAttributes + k;
        return at < fields.size() ? fields[at].left(battery::Battery::kMaxAttributeBytes + 1) : QByteArray();
    };
    // The text of an attribute as the attribute files hold it: Latin-1, blanks around it dropped;
    // a text over the bound counts as none.
    const auto text = [&](int supply, int k) {
        const QByteArray bytes = file(supply, k);
        return bytes.size() > battery::Battery::kMaxAttributeBytes ? QString() : QString::fromLatin1(bytes).trimmed();
    };
    bool anyMains = false, anyDischarging = false;
    for (int i = 0; i < count; ++i) {
        const QString type = text(i, 0);
        if (type == QLatin1String("Mains") || type == QLatin1String("USB") || type == QLatin1String("Wireless")) anyMains = true;
        if (type == QLatin1String("Battery") && text(i, 1) != QLatin1String("0") &&
            text(i, 3) == QLatin1String("Discharging"))
            anyDischarging = true;
    }
    const battery::Battery::Reading r = battery::Battery::Tally(supplies, [&](const QString& supply, const char* name) {
        int k = 0;
        while (k < kAttributes && std::strcmp(kNames[k], name) != 0) ++k;
        Check(k < kAttributes);
        const QByteArray bytes = file(supply.toInt(), k);
        return QByteArray(bytes.constData(), bytes.size());
    });
    Check(r.batteries >= 0 && r.batteries <= count);
    Check(r.capacity >= 0 && r.capacity <= 100);
    if (!anyMains) Check(r.acLine == !anyDischarging);
    return 0;
}
