// The module of the results server: its nine classes, in the order of registration,
// unregistration and class lookup.
#include "Classes.h"
#include "com/module.h"
#include "tallyworks/tallyworks.h"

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
