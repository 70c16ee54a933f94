// Formatworks: the type library of the conversion server (library "FormatworksLib", version
// 1.0). It imports Tallyworks' type library, from which it takes ICable.
//
// Clients create the component classes below by class identifier (CoCreateInstance, any
// context) and talk to them only through these interfaces. Every class is registered
// in-process, free-threaded ("Free") and aggregatable:
//
//   class            ProgID (versioned: + ".1")               description              default, other interfaces
//   Reader7716       Quorvel.FormatworksLib.Reader7716        "Reader7716 Class"       IReader, IReader7716; source _IReaderEvents
//   Reader7740       Quorvel.FormatworksLib.Reader7740        "Reader7740 Class"       IReader, IReader7740; source _IReaderEvents
//   Vuraza640        Quorvel.FormatworksLib.Vuraza640         "Vuraza640 Class"        IReader, IVuraza640; source _IReaderEvents
//   Editor7740       Quorvel.FormatworksLib.Editor7740        "Editor7740 Class"       IEditor, IEditor7740
//   EditorClipboard  Quorvel.FormatworksLib.EditorClipboard   "EditorClipboard Class"  IEditor, IEditorClipboard, IUnitUse, ILanguage
//   EditorAscii      Quorvel.FormatworksLib.EditorAscii       "EditorAscii Class"      IEditor, IEditorAscii, IUnitUse, ILanguage
//   Editor7716       Quorvel.FormatworksLib.Editor7716        "Editor7716 Class"       IEditor, IEditor7716
//   EditorXml        Formatworks.EditorXml                    "EditorXml Class"        IEditor, IEditorXml (also IUnitUse, ILanguage)
//
// Every object also answers ISupportErrorInfo (S_OK for the class's own interface and for its
// base, IReader or IEditor; S_FALSE for the rest, IUnitUse and ILanguage included), and the
// readers IConnectionPointContainer with one connection point, for _IReaderEvents. The
// IDispatch of a reader is the face of IReader, except on Vuraza640, where it is IVuraza640's;
// the IDispatch of an editor is IEditor's. No member posts error information.
//
// Conventions of every interface here: all members return an HRESULT; interfaces except
// _IReaderEvents are dual, derive directly from IDispatch and declare their members in slot
// order (slot 7 is the first after IUnknown and IDispatch); each member's dispatch identifier
// is given beside it, a get and its put sharing one, and "[retval]" marks a member whose last
// argument is the result of a late-bound call. The class interfaces (IReader7740, IEditor7740,
// ...) do not derive from IReader or IEditor: a client reaches the common members through
// those. Booleans are VARIANT_BOOL (-1 true, 0 false). Texts handed out are new BSTRs owned by
// the caller.
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"
#include "tallyworks/tallyworks.h"

namespace com {
class DispatchTable;
}

// ---------------------------------------------------------------------------------------
// Enumerations

// The sections an editor writes (IEditor::put_EditSection), as bits. The text editors read the
// five low bits only; the two report values are declared and used by no editor.
enum ESection : LONG {
    ESECTION_RESULT = 1,
    ESECTION_JOB_INFO = 2,
    ESECTION_CABLE_INFO = 4,
    ESECTION_THRESHOLD = 8,
    ESECTION_FIBER_INFO = 16,
    ESECTION_ALL = 31,
    ESECTION_REPORT_MULTI = -65535,
    ESECTION_REPORT_MONO = -65534,
};
static_assert(ESECTION_ALL == (ESECTION_RESULT | ESECTION_JOB_INFO | ESECTION_CABLE_INFO | ESECTION_THRESHOLD |
                               ESECTION_FIBER_INFO));

// ---------------------------------------------------------------------------------------
// Interfaces

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IEditor;

// The members every editor shares. An editor writes one cable in its format; the output path
// is the folder text followed directly by the file name (no separator is put in between), so
// the client ends the folder with its own separator. A member an editor has no use for answers
// E_NOTIMPL.
struct IEditor : IDispatch {
    static constexpr IID iid = com::MakeGuid("C7B0787F-0422-4106-9E5C-5D227B4F45A9");
    virtual HRESULT get_FileName(BSTR* pVal) = 0;                 // dispid 0x65 [retval]
    virtual HRESULT put_FileName(BSTR newVal) = 0;                // dispid 0x65
    virtual HRESULT put_EditSection(LONG newVal) = 0;             // dispid 0x66, ESection bits
    virtual HRESULT put_Directory(BSTR newVal) = 0;               // dispid 0x67
    virtual HRESULT Edit(ICable* pICable) = 0;                    // dispid 0x96
};
const com::DispatchTable& DispatchTableFor(IEditor*);

// The members every reader shares. A reader builds a cable from its source (Read), or hands a
// cable to its editor (Convert): the cable given by put_DataCable, else its own work cable
// read from the source.
//
// Convert tests only the low 16 bits of its flag: zero converts on the caller's thread, any
// other value on a worker thread of the reader. A conversion on the caller's thread returns
// its outcome and, on success, raises ConvertionCompleted(0) to every sink before it returns.
// A conversion on the worker returns S_OK at once; it raises ConvertionCompleted(hr) only when
// it fails, and nothing when it succeeds. While a worker runs, Convert with either flag fails
// with E_FAIL at once and every other member waits until the worker is done. A client may
// release its last reference at any time, even from an event handler: the reader then ends
// once its worker is done, and the release never waits.
struct IReader : IDispatch {
    static constexpr IID iid = com::MakeGuid("89A6FAE4-A5F8-4218-90A2-FE16803808E8");
    // The source: a file path, or the decimal text of a handheld cable key (Vuraza640). A name
    // never set gives a null BSTR.
    virtual HRESULT get_FileName(BSTR* pVal) = 0;                 // dispid 101 [retval]
    // Stores the name and drops the given cable (Vuraza640 empties it first).
    virtual HRESULT put_FileName(BSTR newVal) = 0;                // dispid 101
    virtual HRESULT put_Editor(IEditor* newVal) = 0;              // dispid 102; null drops it
    virtual HRESULT put_DataCable(ICable* newVal) = 0;            // dispid 103; null drops it
    virtual HRESULT Convert(BOOL bIsAsynchronous) = 0;            // dispid 150
    // A new cable read from the source, owned by the caller. The out argument is not a
    // late-bound result: pass it by reference.
    virtual HRESULT Read(ICable** ppICable) = 0;                  // dispid 151
};
const com::DispatchTable& DispatchTableFor(IReader*);

// The class interface of Reader7716 (legacy 7716 files); no members of its own.
struct IReader7716 : IDispatch {
    static constexpr IID iid = com::MakeGuid("0C85CD0F-20F9-4E3F-9204-7ED264FAF6CA");
};
const com::DispatchTable& DispatchTableFor(IReader7716*);

// The class interface of Reader7740 (results files); no members of its own.
struct IReader7740 : IDispatch {
    static constexpr IID iid = com::MakeGuid("3399A4F5-28B9-4D3C-B3F4-03F8C56DD125");
};
const com::DispatchTable& DispatchTableFor(IReader7740*);

// The handheld reader: the cables stored in the 640 handheld, read through the instrument
// driver.
struct IVuraza640 : IDispatch {
    static constexpr IID iid = com::MakeGuid("7F40278E-B089-4D59-9B05-FEC1D96FB239");
    // Creates the driver and starts its initialisation with `parameters`; its end comes as
    // _IReaderEvents::ConnectionCompleted.
    virtual HRESULT Connect(BSTR parameters) = 0;                                     // dispid 1
    // The number of cables present in the handheld (not a late-bound result).
    virtual HRESULT ReadInfo(LONG* numberOfCable) = 0;                                // dispid 2
    // Three new arrays, lower bound 0, one element per present cable: keys (VT_I4),
    // identifiers (VT_BSTR) and fibre counts (VT_I4).
    virtual HRESULT ReadCableInfo(SAFEARRAY** CableKey, SAFEARRAY** CableID,
                                  SAFEARRAY** NumberOfFiber) = 0;                     // dispid 3
};
const com::DispatchTable& DispatchTableFor(IVuraza640*);

// The events of the readers: a dispatch-only interface that the client's sink implements
// (IDispatch::Invoke with the dispatch identifiers below, DISPATCH_METHOD, one VT_I4 argument).
struct _IReaderEvents : IDispatch {
    static constexpr IID iid = com::MakeGuid("3733F779-0C1E-43FA-A2A7-AB19152C3FCE");
};
// ConvertionCompleted(long lResult): 0 at the end of a conversion on the caller's thread; the
// failure's HRESULT when a conversion on the worker fails.
inline constexpr DISPID DISPID_ConvertionCompleted = 1;
// ConnectionCompleted(long lResult): the driver's outcome of Vuraza640's Connect.
inline constexpr DISPID DISPID_ConnectionCompleted = 2;

// The class interface of Editor7740 (results files). ExportJob has no storage: the get writes
// VARIANT_FALSE, the put keeps nothing; neither takes the object's lock.
struct IEditor7740 : IDispatch {
    static constexpr IID iid = com::MakeGuid("4CE87C5C-4207-41AF-B30A-B93A238E2356");
    virtual HRESULT get_ExportJob(VARIANT_BOOL* pVal) = 0;      // dispid 1 [retval]
    virtual HRESULT put_ExportJob(VARIANT_BOOL newVal) = 0;     // dispid 1
};
const com::DispatchTable& DispatchTableFor(IEditor7740*);

// The class interface of EditorClipboard; no members of its own.
struct IEditorClipboard : IDispatch {
    static constexpr IID iid = com::MakeGuid("3C07321A-2ED5-4364-B160-514BF0346288");
};
const com::DispatchTable& DispatchTableFor(IEditorClipboard*);

// The class interface of EditorAscii.
struct IEditorAscii : IDispatch {
    static constexpr IID iid = com::MakeGuid("6D2AA435-983B-402B-8509-757F1B2C9D9C");
    virtual HRESULT put_Separator(BSTR newVal) = 0;             // dispid 1, the column separator
};
const com::DispatchTable& DispatchTableFor(IEditorAscii*);

// The units an editor writes its values in: power W 120000 or dBm 140000; length m 0, km 1003,
// ft 80000, kft 81003, mi 90000.
struct IUnitUse : IDispatch {
    static constexpr IID iid = com::MakeGuid("3AE082A0-3290-4DAA-A47F-42DEB7230606");
    virtual HRESULT put_PowerUnit(LONG newVal) = 0;             // dispid 1
    virtual HRESULT put_LengthUnit(LONG newVal) = 0;            // dispid 2
};
const com::DispatchTable& DispatchTableFor(IUnitUse*);

// The language of an editor's texts. LanguageStringId's put comes before its get.
struct ILanguage : IDispatch {
    static constexpr IID iid = com::MakeGuid("34D284CA-9A92-4CFA-8BA2-C6E6FBC77E94");
    virtual HRESULT put_LanguageId(LONG newVal) = 0;            // dispid 1
    virtual HRESULT put_DictionnaryLocation(BSTR newVal) = 0;   // dispid 2
    virtual HRESULT put_LanguageStringId(BSTR newVal) = 0;      // dispid 3
    virtual HRESULT get_LanguageStringId(BSTR* newVal) = 0;     // dispid 3 [retval]
};
const com::DispatchTable& DispatchTableFor(ILanguage*);

// The class interface of Editor7716 (writes nothing); no members of its own.
struct IEditor7716 : IDispatch {
    static constexpr IID iid = com::MakeGuid("172E947E-CE98-4325-9A66-DD190F1BFEEC");
};
const com::DispatchTable& DispatchTableFor(IEditor7716*);

// The XML report editor: sixteen properties, each a get then a put, dispids 1 to 16.
struct IEditorXml : IDispatch {
    static constexpr IID iid = com::MakeGuid("881E53C7-722C-493F-A9FA-6EF6F116A3D6");
    virtual HRESULT get_JobInformation(VARIANT_BOOL* pVal) = 0;                   // dispid 1 [retval]
    virtual HRESULT put_JobInformation(VARIANT_BOOL newVal) = 0;                  // dispid 1
    virtual HRESULT get_CableInformation(VARIANT_BOOL* pVal) = 0;                 // dispid 2 [retval]
    virtual HRESULT put_CableInformation(VARIANT_BOOL newVal) = 0;                // dispid 2
    virtual HRESULT get_Thresholds(VARIANT_BOOL* pVal) = 0;                       // dispid 3 [retval]
    virtual HRESULT put_Thresholds(VARIANT_BOOL newVal) = 0;                      // dispid 3
    virtual HRESULT get_FiberInformation(VARIANT_BOOL* pVal) = 0;                 // dispid 4 [retval]
    virtual HRESULT put_FiberInformation(VARIANT_BOOL newVal) = 0;                // dispid 4
    virtual HRESULT get_OrlResults(VARIANT_BOOL* pVal) = 0;                       // dispid 5 [retval]
    virtual HRESULT put_OrlResults(VARIANT_BOOL newVal) = 0;                      // dispid 5
    virtual HRESULT get_BisweepResults(VARIANT_BOOL* pVal) = 0;                   // dispid 6 [retval]
    virtual HRESULT put_BisweepResults(VARIANT_BOOL newVal) = 0;                  // dispid 6
    virtual HRESULT get_LossResults(VARIANT_BOOL* pVal) = 0;                      // dispid 7 [retval]
    virtual HRESULT put_LossResults(VARIANT_BOOL newVal) = 0;                     // dispid 7
    virtual HRESULT get_PowerResults(VARIANT_BOOL* pVal) = 0;                     // dispid 8 [retval]
    virtual HRESULT put_PowerResults(VARIANT_BOOL newVal) = 0;                    // dispid 8
    virtual HRESULT get_ReportName(BSTR* pVal) = 0;                               // dispid 9 [retval]
    virtual HRESULT put_ReportName(BSTR newVal) = 0;                              // dispid 9
    virtual HRESULT get_LogoRelativePathAndFileName(BSTR* pVal) = 0;              // dispid 10 [retval]
    virtual HRESULT put_LogoRelativePathAndFileName(BSTR newVal) = 0;             // dispid 10
    virtual HRESULT get_LegalCopyright(BSTR* pVal) = 0;                           // dispid 11 [retval]
    virtual HRESULT put_LegalCopyright(BSTR newVal) = 0;                          // dispid 11
    virtual HRESULT get_SystemInformation(VARIANT_BOOL* pVal) = 0;                // dispid 12 [retval]
    virtual HRESULT put_SystemInformation(VARIANT_BOOL newVal) = 0;               // dispid 12
    virtual HRESULT get_Logo(VARIANT_BOOL* pVal) = 0;                             // dispid 13 [retval]
    virtual HRESULT put_Logo(VARIANT_BOOL newVal) = 0;                            // dispid 13
    virtual HRESULT get_StyleSheetRelativePathAndFileName(BSTR* pVal) = 0;        // dispid 14 [retval]
    virtual HRESULT put_StyleSheetRelativePathAndFileName(BSTR newVal) = 0;       // dispid 14
    virtual HRESULT get_FiberComment(VARIANT_BOOL* pVal) = 0;                     // dispid 15 [retval]
    virtual HRESULT put_FiberComment(VARIANT_BOOL newVal) = 0;                    // dispid 15
    virtual HRESULT get_Reference(VARIANT_BOOL* pVal) = 0;                        // dispid 16 [retval]
    virtual HRESULT put_Reference(VARIANT_BOOL newVal) = 0;                       // dispid 16
};
const com::DispatchTable& DispatchTableFor(IEditorXml*);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------------------
// Identifiers

inline constexpr GUID LIBID_FormatworksLib = com::MakeGuid("0226EDF0-7DFD-40C7-B98F-431D2D8EDE0B");
inline constexpr GUID GUID_ESection = com::MakeGuid("D8C1B32F-6BA7-40AB-8ED3-E3E07CB79212");

inline constexpr CLSID CLSID_Reader7716 = com::MakeGuid("A13BFD07-7898-4AD4-8618-ACD82593968D");
inline constexpr CLSID CLSID_Reader7740 = com::MakeGuid("B92AD4C0-E234-43F0-9274-8DA96C2111DE");
inline constexpr CLSID CLSID_Vuraza640 = com::MakeGuid("13679E4B-722F-40F2-8DAB-83380DE15A6E");
inline constexpr CLSID CLSID_Editor7740 = com::MakeGuid("C4FFBB94-27D5-4A4E-89F5-A34177C72595");
inline constexpr CLSID CLSID_EditorClipboard = com::MakeGuid("94F8BBB2-CCA3-49D9-8F70-6C28CC2E313B");
inline constexpr CLSID CLSID_EditorAscii = com::MakeGuid("D48257B7-85C5-4D2C-9806-B552BB3F28A4");
inline constexpr CLSID CLSID_Editor7716 = com::MakeGuid("A3D55919-2638-420B-BBE7-B416658ACE3A");
inline constexpr CLSID CLSID_EditorXml = com::MakeGuid("0EFEF0A8-CFE5-43D4-AAED-89283F061BCE");

inline constexpr const IID& IID_IEditor = IEditor::iid;
inline constexpr const IID& IID_IReader = IReader::iid;
inline constexpr const IID& IID_IReader7716 = IReader7716::iid;
inline constexpr const IID& IID_IReader7740 = IReader7740::iid;
inline constexpr const IID& IID_IVuraza640 = IVuraza640::iid;
inline constexpr const IID& DIID__IReaderEvents = _IReaderEvents::iid;
inline constexpr const IID& IID_IEditor7740 = IEditor7740::iid;
inline constexpr const IID& IID_IEditorClipboard = IEditorClipboard::iid;
inline constexpr const IID& IID_IEditorAscii = IEditorAscii::iid;
inline constexpr const IID& IID_IUnitUse = IUnitUse::iid;
inline constexpr const IID& IID_ILanguage = ILanguage::iid;
inline constexpr const IID& IID_IEditor7716 = IEditor7716::iid;
inline constexpr const IID& IID_IEditorXml = IEditorXml::iid;

// The class identifier of the instrument driver's class Probedrive, as the text Vuraza640
// creates the driver from. A copy of the text the driver's own header defines.
inline constexpr const OLECHAR* kProbedriveClassIdText = u"{4F5A3EDA-B60C-4EC0-AD8B-D51D243B1730}";
