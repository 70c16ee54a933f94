// Small trees for the seed corpora of the results-file readers, written by the component's own
// writer: an empty tree, one value of every kind, and a cable-shaped document; crafted files of
// the documented layout; and the promise both targets check of a tree that loaded.
#pragma once

#include <bit>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FileFormat.h"
#include "KeyTree.h"
#include "file_layout.h"

namespace fuzzseeds {

inline std::vector<std::string> SeedFiles() {
    using registryfile::KeyTree;
    using registryfile::ValueType;
    std::vector<std::string> files;
    auto add = [&](auto&& fill) {
        KeyTree t;
        fill(t);
        std::string file;
        if (registryfile::EncodeFile(t, file) != S_OK) std::abort();
        files.push_back(std::move(file));
    };
    add([](KeyTree&) {});
    add([](KeyTree& t) {
        const auto key = t.FindOrCreate(u"OLTS7740\\Kinds");
        t.SetScalar(KeyTree::kRoot, u"AtTheRoot", ValueType::Long, 0xFFFFFFFFu);
        t.SetScalar(key, u"Long", ValueType::Long, 7);
        t.SetScalar(key, u"Marker", ValueType::Double, 0xFFF8000500000001ull);
        t.SetData(key, u"Text", ValueType::Text, std::string("F\0-\0\xe9\0", 6), false);
        t.SetData(key, u"Null", ValueType::Text, {}, true);
        t.SetData(key, u"Odd", ValueType::Text, "abc", false);
        t.SetData(key, u"", ValueType::Bytes, std::string("\x00\x01\x02\xff", 4), false);
        t.FindOrCreate(u"C\u00e2ble\\\u0416\u0451\\Deep\\er");
    });
    add([](KeyTree& t) {
        const auto cable = t.FindOrCreate(u"OLTS7740");
        t.SetScalar(cable, u"ObjVersion", ValueType::Long, 1);
        const auto job = t.FindOrCreate(u"OLTS7740\\JobInformation");
        t.SetScalar(job, u"TestDate", ValueType::Double, std::bit_cast<std::uint64_t>(45000.5));
        t.SetData(job, u"Customer", ValueType::Text, std::string("A\0C\0M\0E\0", 8), false);
        t.SetScalar(cable, u"FiberTestQuantity", ValueType::Long, 2);
        for (const char16_t* n : {u"OLTS7740\\FiberTests\\0", u"OLTS7740\\FiberTests\\1"}) {
            const auto test = t.FindOrCreate(n);
            t.SetScalar(test, u"ObjVersion", ValueType::Long, 3);
            t.SetScalar(test, u"ResultQuantity", ValueType::Long, 1);
            t.SetScalar(test, u"Date", ValueType::Double, std::bit_cast<std::uint64_t>(45001.25));
            t.SetData(test, u"Results", ValueType::Bytes, std::string(160, '\x3f'), false);
        }
    });
    return files;
}

// Files of the shapes whose tag tables once made a small file slow or large to load
// (file_layout.h), by name: the 131,072 letter-case spellings of one tag in a table, deflated
// (472 KiB), and the same shapes smaller, in a tree that loads (version 2 and 1): each key's value
// spelled its own way; and a table of tags that the tree does not use.
inline std::vector<std::pair<std::string, std::string>> CraftedFiles() {
    constexpr std::u16string_view kWord = u"FiberTestQuantity";   // 17 letters
    filelayout::FileV2Maker table(65536, true, 1);
    filelayout::BodyBuilder b;
    b.U32(1u << 17);
    for (std::uint32_t i = 0; i < 1u << 17; ++i) b.Name(filelayout::CaseSpelling(kWord, i));
    b.Name(u"").U32(1).Long(0, 1).U32(0);
    table.Append(b.s);
    return {
        {"spellings-table", table.Finish(1, 1)},
        {"spellings-tree", filelayout::MakeFileV2(filelayout::CaseSpellingsBody(kWord, 512, false), 513, 512)},
        {"spellings-tree-version1", filelayout::MakeFile(filelayout::CaseSpellingsBody(kWord, 512, true))},
        {"unused-tags", filelayout::UnusedTagsFile(300, 16, 512, false)},
    };
}

// What a tree that loaded promises: written again, it loads, and gives the same file once more.
inline void RequireRoundTrip(const registryfile::KeyTree& tree) {
    std::string again, third;
    registryfile::KeyTree back;
    if (registryfile::EncodeFile(tree, again) != S_OK || registryfile::DecodeFile(again, back) != S_OK ||
        registryfile::EncodeFile(back, third) != S_OK || third != again)
        std::abort();
}

}  // namespace fuzzseeds
