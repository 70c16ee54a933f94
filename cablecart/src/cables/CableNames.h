// The names of the rows of one cable list: each row's name is unique, safe as part of a file
// name, and short enough that the output file name built from it fits a file name.
//
// A cable ID comes from the handheld or a file, so it is made safe first (SafeCableName): "/",
// "\", NUL and other control characters become "_", a name "." or ".." becomes "_", a leading
// "." becomes "_" (a file name that begins with "." is hidden), and the name is cut at a
// character boundary to `maxBytes` bytes of UTF-8.
//
// Then it is made unique (MakeUnique): an empty name is "Cable000"; a name is counted against
// every listed name equal to it or beginning with it and "_"; with no such name it is kept,
// else it gets "_" and that count in at least three digits (A, A_001, A_002 ...). A candidate
// that is listed already (a cable "A_001" listed before a second "A") makes the count go on
// until the name is free. Counts are kept per name prefix, so a name costs the same however
// long the list.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

class CableNames {
public:
    // Room an output name needs besides the cable name: "_" and ten digits of a unique count,
    // the date part "_yyyy-MM-dd_HH-mm" and "." with the longest extension.
    static constexpr std::size_t kMaxFileNameBytes = 255;
    static constexpr std::size_t kReservedBytes = 11 + 17 + 5;
    // The fewest bytes a cable name is given, and so the longest prefix (before its "_").
    static constexpr std::size_t kMinNameBytes = 16;
    static constexpr std::size_t kMaxPrefixBytes = kMaxFileNameBytes - kReservedBytes - kMinNameBytes - 1;

    // The size of the date part "_yyyy-MM-dd_HH-mm".
    static constexpr std::size_t kDateBytes = 17;

    // The byte budget of a cable name when output names begin with `prefixPart` (the prefix
    // and its "_", or nothing) and carry the date part or not; at least kMinNameBytes, even when
    // the prefix leaves less room (the output names are then too long to be written).
    static std::size_t BudgetFor(const QString& prefixPart, bool withDate = true);
    // True when output names that begin with `prefixPart` have room for a name of
    // kMinNameBytes whether or not they carry the date.
    static bool LeavesRoom(const QString& prefixPart);
    static QString SafeCableName(const QString& id, std::size_t maxBytes);
    // The file name with a leading "." (which hides a file) replaced by "_"; output names never
    // begin with ".".
    static QString Unhidden(QString fileName);

    // A name not yet listed (see above), listed from now on.
    QString MakeUnique(const QString& name);
    bool Contains(const QString& name) const;
    std::size_t Size() const { return m_size; }
    void Clear();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };
    struct Entry {
        std::size_t count = 0;   // listed names equal to the text or beginning with it and "_"
        bool listed = false;     // the text is a listed name
    };
    void Add(const std::u16string& name);
    Entry* Find(std::u16string_view text);
    std::unordered_map<std::u16string, Entry, Hash, std::equal_to<>> m_entries;
    std::size_t m_size = 0;
};
