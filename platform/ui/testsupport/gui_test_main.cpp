// The main of every widget test program: each process gets XDG folders of its own (so no test
// reads or writes the user's settings), the offscreen platform unless one is asked for, and
// one QApplication for its whole life.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

std::string MakeTemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "olts-gui-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    for (const char* sub : {"config", "data", "state", "runtime"})
        std::filesystem::create_directory(std::filesystem::path(pattern) / sub);
    std::filesystem::permissions(std::filesystem::path(pattern) / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string home = MakeTemporaryHome();
    if (!home.empty()) {
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!home.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return result;
}
