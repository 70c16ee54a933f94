// Writes the seed corpus of the reply fuzz target: for every row that awaits a reply, a whole
// reply made by our own field writers (for a mask getter, with the masks 0x0001, 0x0024 and
// 0xFFFF), each file being the mask's two bytes followed by the reply. Files whose bytes an
// earlier row already gave are not written again.
//
//   make_reply_corpus probedrive/commands/fuzz/corpus
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "probedrive_commands/CommandHarness.h"

int main(int argc, char** argv) {
    using namespace probedrive;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::set<std::vector<std::uint8_t>> written;
    int files = 0;
    for (const CommandSpec& spec : kCommandTable) {
        if (!spec.ReplyExpected()) continue;
        const std::vector<std::uint16_t> masks =
            spec.maskReply ? std::vector<std::uint16_t>{0x0001, 0x0024, 0xFFFF} : std::vector<std::uint16_t>{0};
        for (std::uint16_t mask : masks) {
            GrowableCommandFrame input;
            AppendWord(input, mask);
            testing::EncodeSampleReply(spec, mask, input);
            const ByteSpan bytes = input.Bytes();
            if (!written.insert({bytes.begin(), bytes.end()}).second) continue;
            char name[96];
            std::snprintf(name, sizeof name, "%s-%04x", spec.name, mask);
            std::ofstream out(folder + "/" + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", name);
                return 1;
            }
            ++files;
        }
    }
    std::printf("%d files\n", files);
    return 0;
}
