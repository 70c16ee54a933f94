// Runs the fuzz target of the driver's readers over its seed corpus and a fixed series of
// mutations of it, so that every build checks the target without a fuzzing engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

TEST(StoredResultsFuzz, SeedCorpusAndItsMutationsAreReadOrRefusedCleanly) {
    std::vector<Input> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(PROBEDRIVE_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(corpus.size(), 7u);
    for (const Input& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    std::mt19937 random(8);   // fixed: the same mutations on every run
    for (int round = 0; round < 5000; ++round) {
        Input input = corpus[random() % corpus.size()];
        switch (random() % 4) {
            case 0: input.resize(2 + random() % (input.size() - 1)); break;
            case 1: input[1 + random() % (input.size() - 1)] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 2: input.insert(input.end(), random() % 60, static_cast<std::uint8_t>(random())); break;
            case 3:
                for (std::size_t i = 2; i < input.size(); ++i)
                    if (random() % 8 == 0) input[i] = static_cast<std::uint8_t>(random());
                break;
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
