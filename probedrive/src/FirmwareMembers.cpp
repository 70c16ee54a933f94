// IProbedriveRS::UploadEmbedded: the firmware upload's request.
#include "Instrument.h"
#include "Probedrive.h"
#include "system/files.h"
#include "system/utf8.h"

namespace probedrive {

HRESULT Probedrive::UploadEmbedded(BSTR strFileName) {
    return ContextLocked([&] {
        Instrument& instrument = m_context->RequireInstrument();
        // The name goes to the file system as UTF-8; "\" separates folders as "/" does.
        const std::u16string_view name =
            strFileName ? std::u16string_view(strFileName, SysStringLen(strFileName)) : std::u16string_view();
        instrument.StartFirmwareUpload(sys::NormalizePath(sys::Utf16ToUtf8(name)));
    });
}

}  // namespace probedrive
