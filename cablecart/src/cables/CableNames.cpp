#include "cables/CableNames.h"

std::size_t CableNames::BudgetFor(const QString& prefixPart) {
    const std::size_t used = kReservedBytes + static_cast<std::size_t>(prefixPart.toUtf8().size());
    return used + 16 > kMaxFileNameBytes ? 16 : kMaxFileNameBytes - used;
}

QString CableNames::SafeCableName(const QString& id, std::size_t maxBytes) {
    if (id == QLatin1String(".") || id == QLatin1String("..")) return QStringLiteral("_");
    QString out;
    out.reserve(id.size());
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
        QChar c = id[i];
        std::size_t width;
        QString piece;
        if (c.isHighSurrogate() && i + 1 < id.size() && id[i + 1].isLowSurrogate()) {
            piece = id.mid(i, 2);
            width = 4;
            ++i;
        } else {
            const char16_t u = c.unicode();
            if (u == u'/' || u == u'\\' || u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = QLatin1Char('_');
            else if (c.isSurrogate()) c = QChar(0xFFFD);   // a lone half of a pair
            piece = c;
            const char16_t v = c.unicode();
            width = v < 0x80 ? 1 : v < 0x800 ? 2 : 3;
        }
        if (bytes + width > maxBytes) break;
        bytes += width;
        out += piece;
    }
    return out;
}

void CableNames::Clear() {
    m_names.clear();
    m_counts.clear();
}

void CableNames::Add(const std::u16string& name) {
    m_names.insert(name);
    ++m_counts[name];
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == u'_') ++m_counts[name.substr(0, i)];
}

QString CableNames::MakeUnique(const QString& name) {
    std::u16string s = name.isEmpty() ? std::u16string(u"Cable000") : name.toStdU16String();
    const auto found = m_counts.find(s);
    std::size_t count = found == m_counts.end() ? 0 : found->second;
    std::u16string candidate = s;
    const auto numbered = [&](std::size_t n) {
        QString digits = QString::number(static_cast<qulonglong>(n));
        if (digits.size() < 3) digits = QString(3 - digits.size(), QLatin1Char('0')) + digits;
        return s + u"_" + digits.toStdU16String();
    };
    if (count != 0) candidate = numbered(count);
    while (m_names.count(candidate)) candidate = numbered(++count);
    Add(candidate);
    return QString::fromStdU16String(candidate);
}
