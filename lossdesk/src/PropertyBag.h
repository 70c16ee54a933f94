// The stored values of a control on its host window: keys with values, in the order they were
// written. A value equal to its default is not stored, so reading it gives the default back.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    // Virtual so a test can see which keys a control reads, and in what order.
    virtual QVariant Read(const QString& key, const QVariant& defaultValue) const {
        for (const auto& [k, v] : m_values)
            if (k == key) return v;
        return defaultValue;
    }
    void Write(const QString& key, const QVariant& value, const QVariant& defaultValue = QVariant()) {
        Remove(key);
        if (defaultValue.isValid() && value == defaultValue) return;
        m_values.push_back({key, value});
    }
    bool Contains(const QString& key) const {
        for (const auto& [k, v] : m_values)
            if (k == key) return true;
        return false;
    }
    QStringList Keys() const {
        QStringList keys;
        for (const auto& [k, v] : m_values) keys << k;
        return keys;
    }

private:
    void Remove(const QString& key) {
        for (qsizetype i = 0; i < m_values.size(); ++i)
            if (m_values[i].first == key) {
                m_values.removeAt(i);
                return;
            }
    }
    QList<QPair<QString, QVariant>> m_values;
};
