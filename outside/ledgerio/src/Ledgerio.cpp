// The C interface of Ledgerio over the one file loaded for the process.
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <iterator>

#include "LegacyFile.h"
#include "ledgerio/ledgerio.h"

namespace {

using ledgerio::LegacyFile;

// Keeps at most one legacy file for the whole process and answers the C getters from it. file_Load
// reads a file completely and then swaps it in; file_ClearMemoryOfIndex takes it out. This mutex
// guards the pointer to the file and the two settings below, and the getters hold it while they
// look something up. Texts and line records are handed out as pointers into the loaded file, so
// they outlast the lock but not the file.
std::mutex g_mutex;
std::unique_ptr<LegacyFile> g_loaded;   // null: nothing loaded
int g_groupFilter = 0;
int g_currentIndex = 0;

// Zero-initialised, so each field is an empty text. Being static, it can be handed out when no
// record exists and never has to be freed.
const LedgerioLineRecord kEmptyRecord{};

// The text `i` of the loaded file, "" when none is loaded.
const char* Text(int i) {
    // The lock covers the lookup only. The returned pointer dies with the file, which even a
    // refused load lets go. The index is not checked here, so callers must pass a valid one.
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_loaded ? g_loaded->texts[i].c_str() : "";
}

// Returns the type that get returns, so each getter keeps the width of its field and the 0 for
// "nothing loaded" is converted to it.
template <class F>
auto Number(F get) -> decltype(get(std::declval<const LegacyFile&>())) {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_loaded ? get(*g_loaded) : 0;
}

// Indexed by the LEDGERIO_ result codes 0 to 12, so a new code needs its text at the same
// position.
const char* const kErrorTexts[] = {
    "",
    "the file cannot be opened",
    "the file cannot be read",
    "the file is larger than any legacy file",
    "the file is not a legacy file (wrong magic)",
    "the file has a format version this library does not know",
    "the sizes in the file do not add up (truncated or trailing bytes)",
    "a text of the file is longer than its bound",
    "the fields per line are outside 11 to 16",
    "the file's CRC does not match its contents",
    "a text of the file holds a zero byte",
    "a field of the file has no zero byte in its 21 bytes",
    "no memory for the file",
};

}  // namespace

extern "C" {

int file_SetGroupFilter(int filter) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_groupFilter = filter;
    return 0;
}

int file_SetCurrentIndex(int index) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_currentIndex = index;
    return 0;
}

// A file is checked whole before anything of it is kept; whatever the outcome, the file loaded
// before is let go, so that no getter ever answers from a file other than the one last asked for.
int file_Load(const char* path) {
    std::unique_ptr<LegacyFile> file(new (std::nothrow) LegacyFile);
    // The reading is done without the lock: other threads go on getting answers from the previous
    // file until the swap below.
    const int code = file ? ledgerio::Read(path, *file) : LEDGERIO_E_MEMORY;
    // A null pointer is what the swap then stores, and that is how a refused load leaves nothing
    // loaded.
    if (code != LEDGERIO_OK) file.reset();
    std::unique_ptr<LegacyFile> old;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        old = std::exchange(g_loaded, std::move(file));
    }
    return code;   // the file loaded before is freed outside the lock
}

int file_GetGroupTypeOrigin(const char* path, int32_t* group, int32_t* type, int32_t* origin) {
    std::lock_guard<std::mutex> hold(g_mutex);
    // Answers only for the path held with the loaded file. Otherwise it returns 1 and leaves the
    // outputs untouched; each output may be null if it is not wanted.
    if (!g_loaded || !path || g_loaded->path != path) return 1;
    if (group) *group = g_loaded->group;
    if (type) *type = g_loaded->type;
    if (origin) *origin = g_loaded->origin;
    return 0;
}

int file_ClearMemoryOfIndex(int) {
    std::unique_ptr<LegacyFile> old;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        // Moving from a unique_ptr leaves it null, so the getters see "nothing loaded" at once.
        // Clearing twice does no harm.
        old = std::move(g_loaded);
    }
    return 0;
}

const char* file_GetErrorText(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kErrorTexts))) return "";
    return kErrorTexts[code];
}

const char* data_GetJobNumber(void) { return Text(ledgerio::kJobNumber); }
const char* data_GetCompanyName(void) { return Text(ledgerio::kCompanyName); }
const char* data_GetCustomerName(void) { return Text(ledgerio::kCustomerName); }
const char* data_GetMaintenanceReason(void) { return Text(ledgerio::kMaintenanceReason); }
const char* data_GetSerialNumberA(void) { return Text(ledgerio::kSerialNumberA); }
const char* data_GetSerialNumberB(void) { return Text(ledgerio::kSerialNumberB); }
const char* data_GetModelNameA(void) { return Text(ledgerio::kModelNameA); }
const char* data_GetModelNameB(void) { return Text(ledgerio::kModelNameB); }
const char* data_GetUsernameA(void) { return Text(ledgerio::kUsernameA); }
const char* data_GetUsernameB(void) { return Text(ledgerio::kUsernameB); }
const char* data_GetCableCode(void) { return Text(ledgerio::kCableCode); }
const char* data_GetCableType(void) { return Text(ledgerio::kCableType); }
const char* data_GetCableId(void) { return Text(ledgerio::kCableId); }
const char* data_GetComments(void) { return Text(ledgerio::kComments); }
const char* data_GetLocationA(void) { return Text(ledgerio::kLocationA); }
const char* data_GetLocationB(void) { return Text(ledgerio::kLocationB); }

// The range is checked first because Text does not do it. Adding i relies on the four titles
// having consecutive numbers, as do the custom texts and the reference pairs below.
const char* data_GetCustomTitle(int i) { return i >= 0 && i < 4 ? Text(ledgerio::kCustomTitle0 + i) : ""; }
const char* data_GetCustomText(int i) { return i >= 0 && i < 4 ? Text(ledgerio::kCustomText0 + i) : ""; }

int16_t data_GetDateItemOfAcquisition(int item) {
    if (item < 1 || item > 3) return 0;
    return Number([item](const LegacyFile& f) { return f.date[item - 1]; });
}

int16_t data_GetTimeItemOfAcquisition(int item) {
    if (item < 4 || item > 6) return 0;
    // Date and time share one array: item 4, the hour, is date[3] and item 6 is date[5].
    return Number([item](const LegacyFile& f) { return f.date[item - 1]; });
}

uint16_t data_GetNbOfLines(void) {
    return Number([](const LegacyFile& f) { return f.lineCount; });
}

const LedgerioLineRecord* data_GetLinePTR(int i) {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_loaded || i < 0 || i >= g_loaded->lineCount) return &kEmptyRecord;
    // The step is the file's own record length, not the size of the structure. With 11 fields
    // record 2 begins at 2 × 21 × 11 = 462, with 16 fields at 672. Callers must therefore ask for
    // each record here and not advance the returned pointer themselves.
    const std::size_t offset = static_cast<std::size_t>(i) * LEDGERIO_FIELD_SIZE * g_loaded->fieldsPerLine;
    return reinterpret_cast<const LedgerioLineRecord*>(g_loaded->lines + offset);
}

int32_t data_GetFileType(void) {
    return Number([](const LegacyFile& f) { return f.fileType; });
}

int32_t data_GetBisweepWavelength(int k) {
    if (k < 0 || k > 1) return 0;
    return Number([k](const LegacyFile& f) { return f.wavelength[k]; });
}

const char* data_GetBisweepRefAB(int k) { return k >= 0 && k < 2 ? Text(ledgerio::kRefAB0 + k) : ""; }
const char* data_GetBisweepRefBA(int k) { return k >= 0 && k < 2 ? Text(ledgerio::kRefBA0 + k) : ""; }

}  // extern "C"
