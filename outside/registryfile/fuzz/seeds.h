// Seed corpora written by our own code: a fuzz target started with OLTS_FUZZ_SEEDS=<folder>
// writes its seeds there and ends (the fuzz build does so after linking it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzzseeds {

inline void Write(const std::string& folder, const std::string& name, std::string_view bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write the seed %s/%s\n", folder.c_str(), name.c_str());
        std::exit(1);
    }
}

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

// Called from LLVMFuzzerInitialize: writes the seeds and ends the process when asked to.
template <class F>
void WriteWhenAsked(F&& write) {
    if (const char* folder = std::getenv("OLTS_FUZZ_SEEDS")) {
        write(std::string(folder));
        std::exit(0);
    }
}

}  // namespace fuzzseeds
