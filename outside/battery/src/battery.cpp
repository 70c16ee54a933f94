#include "battery/battery.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace battery {
namespace {

// The kernel's attribute files are a line each; anything longer is not one of them.
constexpr qint64 kMaxAttributeBytes = 256;

QString Attribute(const QString& supply, const char* name) {
    QFile f(supply + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.read(kMaxAttributeBytes + 1);
    if (bytes.size() > kMaxAttributeBytes) return {};
    return QString::fromLatin1(bytes).trimmed();
}

}  // namespace

Battery::Battery(QString folder) : m_folder(std::move(folder)) {
    connect(&m_timer, &QTimer::timeout, this, &Battery::Poll);
}

std::unique_ptr<Battery> Battery::Create(const QString& folder, int pollMs) {
    std::unique_ptr<Battery> b(new Battery(folder));
    const Reading r = b->Read();
    if (r.batteries == 0) return nullptr;
    b->m_batteries = r.batteries;
    b->m_capacity = r.capacity;
    b->m_acLine = r.acLine;
    if (pollMs > 0) b->m_timer.start(pollMs);
    return b;
}

Battery::Reading Battery::Read() const {
    Reading r;
    int capacities = 0, capacitySum = 0;
    bool mainsSupply = false, discharging = false;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString supply = dir.filePath(name);
        const QString type = Attribute(supply, "type");
        if (type == QLatin1String("Battery")) {
            if (Attribute(supply, "present") == QLatin1String("0")) continue;
            ++r.batteries;
            bool ok = false;
            const int capacity = Attribute(supply, "capacity").toInt(&ok);
            if (ok && capacity >= 0 && capacity <= 100) {
                capacitySum += capacity;
                ++capacities;
            }
            if (Attribute(supply, "status") == QLatin1String("Discharging")) discharging = true;
        } else if (type == QLatin1String("Mains") || type == QLatin1String("USB") || type == QLatin1String("Wireless")) {
            mainsSupply = true;
            if (Attribute(supply, "online") == QLatin1String("1")) r.acLine = true;
        }
    }
    if (!mainsSupply) r.acLine = !discharging;
    if (capacities > 0) r.capacity = static_cast<int>(std::lround(double(capacitySum) / capacities));
    return r;
}

void Battery::Poll() {
    const Reading r = Read();
    m_batteries = r.batteries;
    if (r.acLine != m_acLine) {
        m_acLine = r.acLine;
        emit ACLineStatusChange(m_acLine);
    }
    if (r.capacity != m_capacity) {
        m_capacity = r.capacity;
        emit CurrentCapacityChange(m_capacity);
    }
}

}  // namespace battery
