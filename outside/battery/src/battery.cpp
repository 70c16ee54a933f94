/*
 * Condenses the power-supply folder into one Reading and keeps the latest in the object. Create
 * takes the first and returns no object if it counts no battery; Poll, run by the timer or the
 * caller, takes another and signals the differences. Read lists the supplies, while Tally judges
 * their texts through a reader function and so works without real files.
 */
#include "battery/battery.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace battery {
namespace {

QByteArray ReadAttributeFile(const QString& supply, const char* name) {
    QFile f(supply + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The extra byte lets Tally tell a file over the bound (257 bytes read) from one of exactly
    // 256.
    return f.read(Battery::kMaxAttributeBytes + 1);
}

}  // namespace

Battery::Battery(QString folder) : m_folder(std::move(folder)) {
    connect(&m_timer, &QTimer::timeout, this, &Battery::Poll);
}

std::unique_ptr<Battery> Battery::Create(const QString& folder, int pollMs) {
    std::unique_ptr<Battery> b(new Battery(folder));
    const Reading r = b->Read();
    if (r.batteries == 0) return nullptr;
    // Set without signals; the first Poll compares against these values.
    b->m_batteries = r.batteries;
    b->m_capacity = r.capacity;
    b->m_acLine = r.acLine;
    if (pollMs > 0) b->m_timer.start(pollMs);
    return b;
}

Battery::Reading Battery::Read() const {
    const QDir dir(m_folder);
    QStringList supplies;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        supplies << dir.filePath(name);
    return Tally(supplies, ReadAttributeFile);
}

Battery::Reading Battery::Tally(const QStringList& supplies, const AttributeReader& read) {
    const auto attribute = [&read](const QString& supply, const char* name) {
        const QByteArray bytes = read(supply, name);
        if (bytes.size() > kMaxAttributeBytes) return QString();
        return QString::fromLatin1(bytes).trimmed();
    };
    Reading r;
    int capacities = 0, capacitySum = 0;
    bool mainsSupply = false, discharging = false;
    for (const QString& supply : supplies) {
        const QString type = attribute(supply, "type");
        if (type == QLatin1String("Battery")) {
            // A missing "present" gives an empty text, which is not "0", so the battery counts.
            if (attribute(supply, "present") == QLatin1String("0")) continue;
            ++r.batteries;
            bool ok = false;
            const int capacity = attribute(supply, "capacity").toInt(&ok);
            // A battery without a usable charge still counts as a battery but stays out of the
            // mean.
            if (ok && capacity >= 0 && capacity <= 100) {
                capacitySum += capacity;
                ++capacities;
            }
            if (attribute(supply, "status") == QLatin1String("Discharging")) discharging = true;
        } else if (type == QLatin1String("Mains") || type == QLatin1String("USB") || type == QLatin1String("Wireless")) {
            mainsSupply = true;
            if (attribute(supply, "online") == QLatin1String("1")) r.acLine = true;
        }
    }
    if (!mainsSupply) r.acLine = !discharging;
    // Charges of 81 and 40 give 60.5, which lround takes to 61; with no usable charge the capacity
    // stays 0.
    if (capacities > 0) r.capacity = static_cast<int>(std::lround(double(capacitySum) / capacities));
    return r;
}

void Battery::Poll() {
    const Reading r = Read();
    m_batteries = r.batteries;
    if (r.acLine != m_acLine) {
        // Stored before the signal, so a slot that asks ACLineStatus gets the new value;
        // CurrentCapacity is still the earlier one at that moment.
        m_acLine = r.acLine;
        emit ACLineStatusChange(m_acLine);
    }
    if (r.capacity != m_capacity) {
        m_capacity = r.capacity;
        emit CurrentCapacityChange(m_capacity);
    }
}

}  // namespace battery
