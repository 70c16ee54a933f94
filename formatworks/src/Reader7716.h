// The legacy-file reader: a cable built from a 7716 file (".dat") through the legacy file
// manager Ledgerio. It takes part in the central event log from its creation to its release.
//
// Ledgerio holds one loaded file for the whole process, so every read of a legacy file holds
// one process-wide lock from the load to the end of the fill (and, in a conversion, the freeing
// of the file): two readers never interleave in Ledgerio.
#pragma once

#include <string>

#include "Reader.h"

namespace formatworks {

class CReader7716 : public CReader,
                    public com::DispatchImpl<IReader7716>,
                    public com::SupportErrorInfoImpl<IReader7716, IReader> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IReader7716>, com::Iface<ISupportErrorInfo>,
                                         com::Iface<IConnectionPointContainer>, com::Iface<IDispatch, IReader>,
                                         com::Iface<IReader>>;

    HRESULT FinalConstruct() { return ConstructReader(EventLogPart::Taken); }
    void FinalRelease() { ReleaseReader(); }

    // The packed display resolution of a power text as the file writes it, w + 256 × n: w
    // digits in its linear unit, n in dBm or dB. `unit` is the text's Metrand::EUnits code. A
    // text in dB or dBm gives w = d + 1 and n = d, d counting every digit; a linear text gives
    // w = d, d counting its digits but leading zeros, and n = d less the zeros that lead the
    // "%f" text of a dBm value below 1 (a reading of 1 mW, whose dBm text has no digit 1 to 9,
    // keeps n = d). A result of 0 or less means no reading. Throws ECOMError when the converter
    // fails.
    static LONG ValueResolution(const std::string& strIn, LONG unit);
    // A wavelength of the file (nm) in metres, as nm × 1e-9: every whole nanometre up to 5,000
    // then truncates back to itself when shown (nm / 1e9 would give 956 for 957).
    static double Metres(double nm);

protected:
    void ReadSource(ICable* work) override;
    void ReadInto(ICable* fresh) override;

private:
    // Has Ledgerio load the file named by the reader's file name (as UTF-8) and accepts groups
    // 1, 2 and 4 only: a refused file gives E_FAIL (Ledgerio's reason in the failure trace), any
    // other group E_QUORVEL_INVALID_FILE_TYPE.
    void LoadLegacyFile();
    // Empties the cable and fills it from the loaded file: job and cable information, the
    // fibre-information type (EFIBERTYPE_7716), then one fibre test per line record.
    static void FillCableFromLegacyFile(ICable* cable);
    static void FillJobInformation(ICable* cable);
    static void FillCableInformation(ICable* cable);
    static void FillFiberTests(ICable* cable);
};

}  // namespace formatworks
