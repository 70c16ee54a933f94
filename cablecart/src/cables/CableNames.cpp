/*
 * Turns raw cable identifiers into row names that are distinct within one list and fit an output
 * file name. The order is a byte budget from BudgetFor, then SafeCableName to clean and cut the
 * identifier, then MakeUnique, which does no cleaning itself. MakeUnique picks a number from the
 * counts in m_entries and hands the chosen name to Add, which updates those counts for the name
 * and its prefixes.
 */
#include "cables/CableNames.h"

#include <cstdio>

namespace {

std::size_t UsedBy(const QString& prefixPart) {
    return CableNames::kReservedBytes + static_cast<std::size_t>(prefixPart.toUtf8().size());
}

}  // namespace

// With the prefix part "QUORVEL_" (8 bytes) 33 + 8 = 41 bytes are used, leaving 214 for the name,
// or 231 without the date.
std::size_t CableNames::BudgetFor(const QString& prefixPart, bool withDate) {
    const std::size_t used = UsedBy(prefixPart) - (withDate ? 0 : kDateBytes);
    return used + kMinNameBytes <= kMaxFileNameBytes ? kMaxFileNameBytes - used : kMinNameBytes;
}

bool CableNames::LeavesRoom(const QString& prefixPart) { return UsedBy(prefixPart) + kMinNameBytes <= kMaxFileNameBytes; }

QString CableNames::Unhidden(QString fileName) {
    if (fileName.startsWith(QLatin1Char('.'))) fileName[0] = QLatin1Char('_');
    return fileName;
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
        // Stopping before a piece that does not fit keeps a surrogate pair whole; a two-byte
        // letter with one byte left is dropped with all that follows.
        if (bytes + width > maxBytes) break;
        bytes += width;
        out += piece;
    }
    return Unhidden(out);
}

void CableNames::Clear() {
    m_entries.clear();
    m_size = 0;
}

CableNames::Entry* CableNames::Find(std::u16string_view text) {
    const auto it = m_entries.find(text);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CableNames::Contains(const QString& name) const {
    const auto it = m_entries.find(std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()),
                                                       static_cast<std::size_t>(name.size())));
    // An entry may exist just as a prefix of listed names, so finding it is not enough.
    return it != m_entries.end() && it->second.listed;
}

void CableNames::Add(const std::u16string& name) {
    Entry& own = m_entries[name];
    own.listed = true;
    ++own.count;
    ++m_size;
    const std::u16string_view view(name);
    // Listing "A_B_001" also raises the counts of "A" and "A_B", so a later "A" starts from 1.
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i] != u'_') continue;
        if (Entry* prefix = Find(view.substr(0, i))) ++prefix->count;
        else m_entries.emplace(std::u16string(view.substr(0, i)), Entry{1, false});
    }
}

QString CableNames::MakeUnique(const QString& name) {
    const std::u16string s = name.isEmpty() ? std::u16string(u"Cable000") : name.toStdU16String();
    const Entry* entry = Find(s);
    std::size_t count = entry ? entry->count : 0;
    std::u16string candidate = s;
    const auto number = [&](std::size_t n) {
        char digits[24];
        const int length = std::snprintf(digits, sizeof digits, "%03zu", n);
        candidate.resize(s.size());
        candidate += u'_';
        for (int d = 0; d < length; ++d) candidate += static_cast<char16_t>(digits[d]);
    };
    if (count != 0) number(count);
    // With just "A_001" listed, "A" has count 1, so A_001 is tried, found listed, and A_002 is
    // taken.
    for (const Entry* taken = Find(candidate); taken && taken->listed; taken = Find(candidate)) number(++count);
    Add(candidate);
    return QString::fromStdU16String(candidate);
}
