// The platform's battery object: whether the machine runs on mains power and how full its
// batteries are, read from the kernel's power-supply folder (/sys/class/power_supply).
//
// A supply whose "type" is "Battery" (and whose "present" is not 0) counts as a battery; its
// charge is its "capacity" in percent. A supply of type "Mains", "USB" or "Wireless" whose
// "online" is 1 means the mains are connected; a machine without any such supply counts as on
// mains while no battery reports "Discharging". The capacity of several batteries is their
// mean, rounded. The folder is read again every poll period on the thread that owns the object
// (a program's GUI thread), which then raises the two change events there.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace battery {

class Battery : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPollMs = 5000;

    // Null when the folder holds no battery: such a machine has no battery object. A poll
    // period of 0 leaves the polling to the caller (Poll).
    static std::unique_ptr<Battery> Create(const QString& folder = QStringLiteral("/sys/class/power_supply"),
                                           int pollMs = kDefaultPollMs);

    int Batteries() const { return m_batteries; }
    int CurrentCapacity() const { return m_capacity; }
    bool ACLineStatus() const { return m_acLine; }

    // Reads the folder again; raises the events whose value changed.
    void Poll();

    // The kernel's attribute files are a line each; anything longer is not one of them.
    static constexpr qint64 kMaxAttributeBytes = 256;
    struct Reading {
        int batteries = 0;
        int capacity = 0;
        bool acLine = false;
    };
    // Gives the bytes of attribute `name` of a supply: at most kMaxAttributeBytes + 1 of them,
    // none when the file cannot be read.
    using AttributeReader = std::function<QByteArray(const QString& supply, const char* name)>;
    // What the supplies (their folders, in name order) say through their attribute files.
    static Reading Tally(const QStringList& supplies, const AttributeReader& read);

signals:
    void ACLineStatusChange(bool connected);
    void CurrentCapacityChange(int percent);

private:
    explicit Battery(QString folder);
    Reading Read() const;

    QString m_folder;
    QTimer m_timer;
    int m_batteries = 0;
    int m_capacity = 0;
    bool m_acLine = false;
};

}  // namespace battery
