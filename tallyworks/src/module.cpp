// The module of the results server: its nine classes, in the order of registration,
// unregistration and class lookup.
#include "Classes.h"
#include "com/module.h"
#include "tallyworks/tallyworks.h"

// Until every class is written, a class without its creation function is not available.
#define TALLYWORKS_PENDING(name)                                                   \
    __attribute__((weak)) HRESULT tallyworks::name(IUnknown*, REFIID, void** ppv) { \
        if (ppv) *ppv = nullptr;                                                   \
        return CLASS_E_CLASSNOTAVAILABLE;                                          \
    }
TALLYWORKS_PENDING(CreateTesselBypass)
TALLYWORKS_PENDING(CreateCable)
TALLYWORKS_PENDING(CreateCableInformation)
TALLYWORKS_PENDING(CreateJobInformation)
TALLYWORKS_PENDING(CreateFiberInformation)
TALLYWORKS_PENDING(CreateFiberTest)
TALLYWORKS_PENDING(CreateThreshold)
TALLYWORKS_PENDING(CreateThresholdValues)
TALLYWORKS_PENDING(CreateAutoDigit)

namespace {

#define TALLYWORKS_CLASS(name)                                                                            \
    com::ClassEntry {                                                                                     \
        &CLSID_##name, "Tallyworks." #name, "Tallyworks." #name ".1", #name " Class", "Free", &tallyworks::Create##name \
    }

const com::ClassEntry kClasses[] = {
    TALLYWORKS_CLASS(TesselBypass),   TALLYWORKS_CLASS(Cable),     TALLYWORKS_CLASS(CableInformation),
    TALLYWORKS_CLASS(JobInformation), TALLYWORKS_CLASS(FiberInformation), TALLYWORKS_CLASS(FiberTest),
    TALLYWORKS_CLASS(Threshold),      TALLYWORKS_CLASS(ThresholdValues),  TALLYWORKS_CLASS(AutoDigit),
};

}  // namespace

COM_SERVER_MODULE(kClasses, LIBID_Tallyworks, "Tallyworks", "1.0")
