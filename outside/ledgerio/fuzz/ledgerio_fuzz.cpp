// Fuzz target of Ledgerio's file_Load: the input is written to a file of a private folder and
// loaded by its name (a load walks the name and opens only a regular file, so the input must be
// one); a file that loads is read back through every getter the legacy reader uses.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "ledgerio/ledgerio.h"

namespace {

// The input file, made once in a folder of its own and removed when the process ends.
struct InputFile {
    std::string folder, path;
    int fd = -1;
    InputFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/ledgerio-fuzz-XXXXXX";
        if (!::mkdtemp(name.data())) return;
        folder = name;
        path = folder + "/input.dat";
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    ~InputFile() {
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

InputFile& Input() {
    static InputFile file;
    return file;
}

// Reads every byte a reader may touch, so that a record or text out of bounds shows.
std::size_t Touch(const char* text) { return std::strlen(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile& input = Input();
    if (input.fd < 0 || ::ftruncate(input.fd, 0) != 0) return 0;
    if (size && ::pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    const char* path = input.path.c_str();
    if (file_Load(path) == LEDGERIO_OK) {
        std::size_t sum = 0;
        int32_t group = 0, type = 0, origin = 0;
        file_GetGroupTypeOrigin(path, &group, &type, &origin);
        for (auto get : {data_GetJobNumber, data_GetCompanyName, data_GetCustomerName, data_GetMaintenanceReason,
                         data_GetSerialNumberA, data_GetSerialNumberB, data_GetModelNameA, data_GetModelNameB,
                         data_GetUsernameA, data_GetUsernameB, data_GetCableCode, data_GetCableType,
                         data_GetCableId, data_GetComments, data_GetLocationA, data_GetLocationB})
            sum += Touch(get());
        for (int i = 0; i < 4; ++i) sum += Touch(data_GetCustomTitle(i)) + Touch(data_GetCustomText(i));
        for (int k = 0; k < 2; ++k)
            sum += Touch(data_GetBisweepRefAB(k)) + Touch(data_GetBisweepRefBA(k)) +
                   static_cast<std::size_t>(data_GetBisweepWavelength(k));
        for (int item = 1; item <= 6; ++item)
            sum += static_cast<std::size_t>(item <= 3 ? data_GetDateItemOfAcquisition(item) : data_GetTimeItemOfAcquisition(item));
        sum += static_cast<std::size_t>(data_GetFileType());
        const int lines = data_GetNbOfLines();
        for (int i = 0; i < lines; ++i) {
            const LedgerioLineRecord* r = data_GetLinePTR(i);
            for (int k = 0; k < LEDGERIO_MIN_FIELDS; ++k) sum += Touch(r->field[k]);
        }
        if (sum == 0x5EED) std::fputs("", stderr);   // keeps the reads
    }
    file_ClearMemoryOfIndex(0);
    return 0;
}
