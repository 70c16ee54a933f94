// The registry of the handheld reader's tests: the servers of a transfer, and the stand-in
// driver under the driver's class identifier.
#include "handheld_support.h"

[[maybe_unused]] static ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new handheldtest::RegistryEnvironment(
        {EVENTLOG_SERVER_PATH, REGISTRYFILE_SERVER_PATH, TALLYWORKS_SERVER_PATH, FORMATWORKS_LIBRARY, FAKE_DRIVER_PATH}));
