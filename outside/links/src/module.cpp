// The link server module: UsbLink, SerialLink and LinkConfigurator.
#include "Links.h"
#include "com/module.h"

namespace {
// Each entry ties a class to its CLSID, a version-independent ProgID, the same ProgID ending in
// .1, and a readable name.
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<links::CUsbLink>(CLSID_UsbLink, "Quorvel.Links.UsbLink", "Quorvel.Links.UsbLink.1",
                                         "UsbLink Class"),
    com::ClassEntry::Of<links::CSerialLink>(CLSID_SerialLink, "Quorvel.Links.SerialLink",
                                            "Quorvel.Links.SerialLink.1", "SerialLink Class"),
    com::ClassEntry::Of<links::CLinkConfigurator>(CLSID_LinkConfigurator, "Quorvel.Links.LinkConfigurator",
                                                  "Quorvel.Links.LinkConfigurator.1", "LinkConfigurator Class"),
};
}  // namespace

// Hands the macro the class table together with the type library's id, name and version.
COM_SERVER_MODULE(kClasses, LIBID_QuorvelLinks, "QuorvelLinks", "1.0")
