// Fuzz target: the reader of a results file's body. The input's body is wrapped into a file whose
// header, lengths and CRCs hold (fuzz_input.h), stored, deflated or as version 1, so that every
// input reaches the body's reader. A body that loads must write and load again to the same file.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileFormat.h"
#include "KeyTree.h"
#include "fuzz_input.h"
#include "seed_trees.h"
#include "seeds.h"

using namespace registryfile;

namespace {

// The body of a version-1 file.
std::string VersionOneBody(const std::string& file) {
    std::uint64_t length = 0;
    std::memcpy(&length, file.data() + 16, 8);
    std::string body(length, '\0');
    uLongf n = static_cast<uLongf>(length);
    if (uncompress(reinterpret_cast<Bytef*>(body.data()), &n, reinterpret_cast<const Bytef*>(file.data() + 44),
                   static_cast<uLong>(file.size() - 44)) != Z_OK)
        std::abort();
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzseeds::WriteWhenAsked([](const std::string& folder) {
        int i = 0;
        for (const std::string& file : fuzzseeds::SeedFiles())
            for (const std::string& input : fuzzinput::InputsOfFile(file))
                fuzzseeds::Write(folder, "body-" + std::to_string(i++), input);
        // The body of a version-1 file, as its writer made it.
        const std::string v1 = fuzzseeds::Read(REGISTRYFILE_TEST_DATA "/format-v1.olts");
        fuzzseeds::Write(folder, "body-version1", fuzzinput::InputOf(fuzzinput::Form::VersionOne, 0, 0, VersionOneBody(v1)));
        // The crafted files' bodies: those of version 1, and of version 2 with stored chunks (the
        // deflated table of 131,072 spellings is 4.6 MiB as a body, beyond what an input may be).
        for (const auto& [name, file] : fuzzseeds::CraftedFiles()) {
            std::uint32_t version = 0;
            std::memcpy(&version, file.data() + 8, 4);
            if (version == 1) {
                fuzzseeds::Write(folder, "body-" + name, fuzzinput::InputOf(fuzzinput::Form::VersionOne, 0, 0, VersionOneBody(file)));
            } else if (!filelayout::BodyOf(file).empty()) {
                int form = 0;
                for (const std::string& input : fuzzinput::InputsOfFile(file))
                    fuzzseeds::Write(folder, "body-" + name + "-" + std::to_string(form++), input);
            }
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzzinput::FileOf(data, size);
    KeyTree tree;
    if (file.empty() || DecodeFile(file, tree) != S_OK) return 0;
    fuzzseeds::RequireRoundTrip(tree);
    return 0;
}
