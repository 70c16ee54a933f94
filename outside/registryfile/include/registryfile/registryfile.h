// QuorvelRegistryFileFormat: the registry-file component, an outside in-process server that
// keeps a tree of keys holding named, typed values in memory and reads or writes the whole tree
// as one file. The results server creates one instance per file it reads or writes and passes
// its IRegistryFile down every Save and Load of the results objects.
//
// Paths and tags
//   A key path is key names joined by backslashes ("OLTS7740\Threshold\WAVELENGTH\0"); a tag
//   names one value inside the key at that path. A value is a long (signed 32-bit), a double
//   (IEEE 754, kept bit for bit, marker NaNs included), a text (BSTR) or bytes (a SAFEARRAY of
//   VT_UI1).
//
// What every caller relies on
//   - A write stores the value under the tag at the path, creating the missing keys of the
//     path, and replaces a value stored there before.
//   - A read gives the value stored under the tag at the path, or the default when the tag or
//     the path is absent, with a success code in both cases; a value reads back with the type it
//     was written with. Texts and arrays handed out are new and belong to the caller; defaults
//     and in-arrays stay the caller's.
//   - A failure is a negative HRESULT, passed on unchanged by the callers. File errors use the
//     codes 0xC5000002 to 0xC5000008 of the servers' message table (reading, writing, opening or
//     creating, the same for writing, length of a compressed block, sharing when opening for
//     writing, access to the component).
//
// The file format is ours (versioned header with magic bytes, zlib-compressed body, CRC-32); a
// save goes through a temporary file in the same folder and a rename, so a failed save leaves
// the old file intact; a damaged, truncated or foreign file is refused before anything is read
// into the tree.
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"

namespace com {
class DispatchTable;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The component's interface (dual). Slots 0 to 6 are those of IUnknown and IDispatch; the slot
// of every member is given beside it. Slots 9 to 12, 21, 22, 24 and 25 are kept free so that
// each member keeps its slot: they carry no operation and answer E_NOTIMPL; they have no
// dispatch identifier.
struct IRegistryFile : IDispatch {
    static constexpr IID iid = com::MakeGuid("C2AF5D11-588E-4331-BD5D-C6BB67D3B5F2");

    // Slot 7. Loads the file: afterwards the tree holds its keys and values.
    virtual HRESULT LoadFile(BSTR fileName, LONG flags) = 0;                        // dispid 1
    // Slot 8. Creates or replaces the file with the whole tree.
    virtual HRESULT SaveFile(BSTR fileName, LONG flags) = 0;                        // dispid 2
    // `flags` of both: -1 or 0 (any value below 1) for a call that takes its own lock on the
    // file. A positive value hands over the caller's lock on the file: the token under which
    // the caller lent it (sys::LentFileLock). The call then works under that lock (which must be
    // on the file the name leads to) and gives it back, after a save as the lock on the new
    // file, so the file stays locked across the call. An unknown token gives E_INVALIDARG.

    virtual HRESULT ReservedSlot9() = 0;    // slot 9, no operation
    virtual HRESULT ReservedSlot10() = 0;   // slot 10, no operation
    virtual HRESULT ReservedSlot11() = 0;   // slot 11, no operation
    virtual HRESULT ReservedSlot12() = 0;   // slot 12, no operation

    // Slots 13 to 18: typed values. A read writes the stored value, or `defaultValue` when the
    // tag is absent, into its last argument.
    virtual HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) = 0;          // dispid 3 [retval]
    virtual HRESULT WriteLong(BSTR path, BSTR tag, LONG value) = 0;                            // dispid 4
    virtual HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) = 0;    // dispid 5 [retval]
    virtual HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) = 0;                        // dispid 6
    // The text read is a new BSTR that the caller frees.
    virtual HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) = 0;          // dispid 7 [retval]
    virtual HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) = 0;                            // dispid 8

    // Slots 19 and 20: byte arrays, one-dimensional VT_UI1. ReadBytes hands out a new array with
    // lower bound 0 that the caller destroys; WriteBytes copies the given array (read from its
    // lower bound), which stays the caller's.
    virtual HRESULT ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) = 0;                    // dispid 9 [retval]
    virtual HRESULT WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) = 0;                     // dispid 10

    virtual HRESULT ReservedSlot21() = 0;   // slot 21, no operation
    virtual HRESULT ReservedSlot22() = 0;   // slot 22, no operation

    // Slot 23. Empties the tree.
    virtual HRESULT Clear() = 0;                                                               // dispid 11

    virtual HRESULT ReservedSlot24() = 0;   // slot 24, no operation
    virtual HRESULT ReservedSlot25() = 0;   // slot 25, no operation

    // Slot 26. Information on the key at `key`: `found` is VARIANT_TRUE when the key exists,
    // else VARIANT_FALSE; `nodeName` (a new BSTR that the caller frees) and `nodeType` describe
    // the key. Callers pass 0 as `index`.
    virtual HRESULT InfoComponentGet(BSTR key, LONG index, BSTR* nodeName, LONG* nodeType,
                                     VARIANT_BOOL* found) = 0;                                 // dispid 12
};
// Defined by the component's own sources.
const com::DispatchTable& DispatchTableFor(IRegistryFile*);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr GUID LIBID_QuorvelRegistryFileFormatLib = com::MakeGuid("BE491F04-9604-4CF6-8881-6FDE2D562B30");
inline constexpr CLSID CLSID_QuorvelRegistryFileFormat = com::MakeGuid("1A33004B-9022-456E-A73A-D8165904549A");
inline constexpr const IID& IID_IRegistryFile = IRegistryFile::iid;
