// Fuzz target: the results-file reader, given the raw bytes of a file. A file that loads must
// be whole: every value reads, and written again it loads to the same file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FileFormat.h"
#include "KeyTree.h"
#include "file_layout.h"
#include "seed_trees.h"
#include "seeds.h"

namespace {

using namespace registryfile;

// Walks the key, its values and, by recursion, its subkeys, so the stack depth follows the tree's
// depth. The sum has no meaning of its own; it makes every name, tag and data byte be read, so
// that a bad reference shows up.
std::size_t Touch(const KeyTree& t, KeyId key) {
    std::size_t n = t.Name(key).size();
    for (ValueId v = t.FirstValue(key); v != kNoValue; v = t.NextValue(v)) {
        n += t.TagSpelling(t.Tag(v)).size();
        if (t.Type(v) == ValueType::Text || t.Type(v) == ValueType::Bytes) {
            const std::string_view data = t.Data(v);
            // The stored length and the view must agree; abort makes the fuzzer record the input
            // as a crash.
            if (data.size() != t.DataLength(v)) std::abort();
            for (char c : data) n += static_cast<unsigned char>(c);
        }
    }
    for (KeyId c = t.FirstChild(key); c != kNoKey; c = t.NextSibling(c)) n += Touch(t, c);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzseeds::WriteWhenAsked([](const std::string& folder) {
        // Both forms of one tree share a number, as in stored-0 and deflated-0, so only the second
        // write advances it.
        int i = 0;
        for (const std::string& file : fuzzseeds::SeedFiles()) {
            fuzzseeds::Write(folder, "stored-" + std::to_string(i), file);
            const std::string body = filelayout::BodyOf(file);
            std::uint32_t keys = 0, values = 0;
            // The rebuilt file must carry the original's key and value counts, which the header
            // holds at bytes 32 and 36.
            std::memcpy(&keys, file.data() + 32, 4);
            std::memcpy(&values, file.data() + 36, 4);
            fuzzseeds::Write(folder, "deflated-" + std::to_string(i++),
                             filelayout::MakeFileV2(body, keys, values, 65536, true));
        }
        fuzzseeds::Write(folder, "version1", fuzzseeds::Read(REGISTRYFILE_TEST_DATA "/format-v1.olts"));
        for (const auto& [name, file] : fuzzseeds::CraftedFiles()) fuzzseeds::Write(folder, name, file);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyTree tree;
    // A refusal is a normal outcome for arbitrary bytes, not a finding.
    if (DecodeFile(std::string_view(reinterpret_cast<const char*>(data), size), tree) != S_OK) return 0;
    // The volatile store keeps the compiler from discarding the walk as unused.
    volatile std::size_t sink = Touch(tree, KeyTree::kRoot);
    (void)sink;
    fuzzseeds::RequireRoundTrip(tree);
    return 0;
}
