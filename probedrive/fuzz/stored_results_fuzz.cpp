// Fuzz target of the driver's readers of the module's bytes: a fibre's body of results, an
// entry of the module's error list, a version text, and a Bisweep result (FC 93) read and
// fitted as the synchronous Bisweep does. The input's first byte chooses the reader (0 body,
// 1 error entry, 2 version text, 3 Bisweep result); for a body the second byte is its test type.
// A reader either takes its input whole or refuses it with the module error; the sanitizers
// catch any read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BisweepFit.h"
#include "DriverError.h"
#include "FiberRecord.h"
#include "dispersion/dispersion_fitter.h"
#include "ModuleEventSink.h"
#include "Text.h"
#include "probedrive_commands/CommandError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace probedrive;
    if (size < 2) return 0;
    const ByteSpan payload(data + 2, size - 2);
    switch (data[0] % 4) {
        case 0: {
            FiberRecord record;
            record.TestType = data[1];
            try {
                ParseFiberRecord(payload, record);
                if (record.WavelengthCount < 0 || record.WavelengthCount > 10) __builtin_trap();
                GrowableCommandFrame body;
                WriteFiberBody(record, body);
            } catch (const DriverError& e) {
                if (e.Code() != E_MODULE_ERROR) __builtin_trap();
            }
            break;
        }
        case 1:
            try {
                FormatErrorEntry(DecodeErrorEntry(payload));
            } catch (const CommandError& e) {
                if (e.Error() != kModuleErrorHResult) __builtin_trap();
            }
            break;
        case 3: {
            FiberRecord record;
            record.TestType = 1;
            try {
                ParseFiberRecord(payload, record, "FC 93");
                dispersion::DispersionFitter fitter;
                fitter.SelectFiberPreset(dispersion::kPresetSingleMode);
                FitBisweepRecord(*fitter.GetModel(), record, std::nullopt);
            } catch (const DriverError& e) {
                if (e.Code() != E_MODULE_ERROR) __builtin_trap();
            }
            break;
        }
        default: {
            const auto numbers = ParseVersionNumbers(std::string(payload.begin(), payload.end()));
            if (numbers.size() != 4) __builtin_trap();
            break;
        }
    }
    return 0;
}
