// ledgerio-write <description> <output file>: writes a legacy file from a description (see
// LegacyFileWriter.h); "-" reads the description from standard input.
#include <fstream>
#include <iostream>

#include "LegacyFileWriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ledgerio-write <description|-> <output file>\n";
        return 2;
    }
    try {
        const std::string source = argv[1];
        ledgerio_fixture::LegacyFileContent content;
        if (source == "-") {
            content = ledgerio_fixture::ParseDescription(std::cin);
        } else {
            std::ifstream in(source, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + source);
            content = ledgerio_fixture::ParseDescription(in);
        }
        ledgerio_fixture::WriteFile(content, argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "ledgerio-write: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
