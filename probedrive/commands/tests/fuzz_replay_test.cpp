// Runs the reply fuzz target over its seed corpus and over a fixed series of mutations of it,
// so that every build checks the target without a fuzzing engine.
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

std::vector<Input> Corpus() {
    std::vector<Input> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(PROBEDRIVE_REPLY_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

TEST(ReplyFuzz, SeedCorpusAndItsMutationsDecodeOrFailCleanly) {
    const std::vector<Input> corpus = Corpus();
    ASSERT_GT(corpus.size(), 30u);
    for (const Input& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

    std::mt19937 random(20240611);  // fixed: the same mutations on every run
    for (int round = 0; round < 3000; ++round) {
        Input input = corpus[random() % corpus.size()];
        switch (random() % 4) {
            case 0: input.resize(random() % (input.size() + 1)); break;            // cut
            case 1: if (input.size() > 2) input[2 + random() % (input.size() - 2)] ^= 1u << (random() % 8); break;
            case 2: input.insert(input.end(), random() % 40, static_cast<std::uint8_t>(random())); break;
            case 3: for (auto& b : input) if (random() % 8 == 0) b = static_cast<std::uint8_t>(random()); break;
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
