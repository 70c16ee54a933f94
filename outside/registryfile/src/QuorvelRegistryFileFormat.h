// Class QuorvelRegistryFileFormat: a key tree of typed values in memory, read from and written
// to one file as a whole.
#pragma once

#include <string>
#include <string_view>

#include "KeyTree.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "registryfile/registryfile.h"

namespace registryfile {

inline constexpr const char* kProgId = "QuorvelRegistryFileFormat.RegistryFile";
inline constexpr const char* kVersionedProgId = "QuorvelRegistryFileFormat.RegistryFile.1";

class CQuorvelRegistryFileFormat : public com::ObjectRoot,
                                   public com::DispatchImpl<IRegistryFile>,
                                   public com::SupportErrorInfoImpl<IRegistryFile> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IRegistryFile>, com::Iface<IDispatch, IRegistryFile>,
                                         com::Iface<ISupportErrorInfo>>;

    HRESULT LoadFile(BSTR fileName, LONG flags) override;
    HRESULT SaveFile(BSTR fileName, LONG flags) override;

    HRESULT ReservedSlot9() override { return E_NOTIMPL; }
    HRESULT ReservedSlot10() override { return E_NOTIMPL; }
    HRESULT ReservedSlot11() override { return E_NOTIMPL; }
    HRESULT ReservedSlot12() override { return E_NOTIMPL; }

    HRESULT ReadLong(BSTR path, BSTR tag, LONG defaultValue, LONG* pVal) override;
    HRESULT WriteLong(BSTR path, BSTR tag, LONG value) override;
    HRESULT ReadDouble(BSTR path, BSTR tag, DOUBLE defaultValue, DOUBLE* pVal) override;
    HRESULT WriteDouble(BSTR path, BSTR tag, DOUBLE value) override;
    HRESULT ReadBSTR(BSTR path, BSTR tag, BSTR defaultValue, BSTR* pVal) override;
    HRESULT WriteBSTR(BSTR path, BSTR tag, BSTR value) override;
    HRESULT ReadBytes(BSTR path, BSTR tag, SAFEARRAY** ppData) override;
    HRESULT WriteBytes(BSTR path, BSTR tag, SAFEARRAY* pData) override;

    HRESULT ReservedSlot21() override { return E_NOTIMPL; }
    HRESULT ReservedSlot22() override { return E_NOTIMPL; }

    HRESULT Clear() override;

    HRESULT ReservedSlot24() override { return E_NOTIMPL; }
    HRESULT ReservedSlot25() override { return E_NOTIMPL; }

    HRESULT InfoComponentGet(BSTR key, LONG index, BSTR* nodeName, LONG* nodeType, VARIANT_BOOL* found) override;

private:
    // Runs `body` under the object lock; a thrown failure becomes its HRESULT. A failure
    // leaves no stale error information on the thread.
    template <class F>
    HRESULT Guarded(F&& body);
    // The value under `tag` at `path` when it has type `type`, else kNoValue (the caller's
    // default).
    ValueId Lookup(BSTR path, BSTR tag, ValueType type);
    // Stores a value under `tag` at `path`, creating the missing keys: `set` stores it in the
    // key and says whether it could.
    template <class Set>
    HRESULT Store(BSTR path, BSTR tag, Set&& set);
    KeyId FindKey(std::u16string_view path);
    // The parent of `path` when it names a sibling of the key asked for last
    // ("...\FiberTests\7" after "...\FiberTests\6"), with its own name in `name`; else kNoKey.
    KeyId SiblingParent(std::u16string_view path, std::u16string_view& name) const;
    void ForgetCachedKey();

    KeyTree m_tree;
    // The key of the last path asked for: callers read and write a node's values one after
    // another under the same path, so most calls skip the walk down the tree.
    std::u16string m_cachedPath;
    KeyId m_cachedKey = kNoKey;
};

}  // namespace registryfile
