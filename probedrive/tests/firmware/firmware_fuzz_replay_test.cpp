// Runs the fuzz target of the firmware file check over its seed corpus (objcopy's records with
// make_firmware.py's trailers) and a fixed series of mutations of it, so that every build checks
// the target without a fuzzing engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FirmwareFile.h"
#include "firmware_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Replay(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(FirmwareFileFuzz, SeedCorpusPassesAndItsMutationsAreTakenOrRefusedCleanly) {
    std::vector<std::string> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(FIRMWARE_FUZZ_CORPUS))
        corpus.push_back(fwtest::ReadAll(entry.path()));
    ASSERT_GE(corpus.size(), 5u);
    for (const std::string& seed : corpus) {
        probedrive::FirmwareTrailer trailer;
        EXPECT_EQ(probedrive::CheckFirmwareImage(seed, trailer), S_OK);
        Replay(seed);
    }
    using namespace std::string_literals;
    const std::string alphabet = "0123456789ABCDEFabcdef:-*\r\n vVoOiIxX\0\xFF"s;
    std::mt19937 random(19);   // fixed: the same mutations on every run
    for (int round = 0; round < 20000; ++round) {
        std::string input = corpus[random() % corpus.size()];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const std::size_t at = random() % input.size();
            switch (random() % 5) {
                case 0: input.resize(at); break;
                case 1: input[at] = alphabet[random() % alphabet.size()]; break;
                case 2: input.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                case 3: input.erase(at, 1 + random() % 20); break;
                case 4: {   // a line repeated elsewhere
                    const std::size_t start = input.rfind('\n', at) == std::string::npos ? 0 : input.rfind('\n', at) + 1;
                    const std::size_t end = input.find('\n', at);
                    const std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
                    input.insert(random() % (input.size() + 1), line);
                    break;
                }
            }
        }
        Replay(input);
    }
}

}  // namespace
