// The stand-in readers and editors of fake_components.h.
#include "fake_components.h"

#include <fstream>
#include <thread>

#include "com/bstr.h"
#include "com/connection.h"
#include "com/dispatch.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "system/thread.h"
#include "system/utf8.h"

// The member tables of the faces the program calls by name (the server's own are in the server,
// which the test process does not link).
const com::DispatchTable& DispatchTableFor(IReader*) {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The getter and the setter of FileName share id 101: the name resolves to one
    // id, and the kind of call picks between them. Editor and DataCable have setters only.
    static const com::DispatchTable t{
        com::Get<&IReader::get_FileName>(u"FileName", 101),
        com::Put<&IReader::put_FileName>(u"FileName", 101),
        com::Put<&IReader::put_Editor>(u"Editor", 102),
        com::Put<&IReader::put_DataCable>(u"DataCable", 103),
        com::Method<&IReader::Convert>(u"Convert", 150),
        com::Method<&IReader::Read>(u"Read", 151),
    };
    return t;
}

// The pointer argument is never read; its type alone selects the overload, so a face reached by
// name needs an overload of its own.
const com::DispatchTable& DispatchTableFor(IVuraza640*) {
    static const com::DispatchTable t{
        com::Method<&IVuraza640::Connect>(u"Connect", 1),
        com::Method<&IVuraza640::ReadInfo>(u"ReadInfo", 2),
        com::Method<&IVuraza640::ReadCableInfo>(u"ReadCableInfo", 3),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IEditor*) {
    // The ids are in hexadecimal but run as the reader's do: 0x65 is 101, for FileName in both
    // tables, and 0x96 is 150.
    static const com::DispatchTable t{
        com::Get<&IEditor::get_FileName>(u"FileName", 0x65),
        com::Put<&IEditor::put_FileName>(u"FileName", 0x65),
        com::Put<&IEditor::put_EditSection>(u"EditSection", 0x66),
        com::Put<&IEditor::put_Directory>(u"Directory", 0x67),
        com::Method<&IEditor::Edit>(u"Edit", 0x96),
    };
    return t;
}

namespace fakes {
namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The IDispatch of a face nobody calls by name.
template <class I>
struct NoDispatch : I {
    // Zero type infos agrees with the E_NOTIMPL below, so a caller that asks first never requests
    // one.
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Name lookup fails for every name. FakeEditor answers IID_IDispatch with its IEditor face, so
    // these stubs are reached only through a pointer to one of the other faces.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Leaves `text` as the calling thread's COM error info. That slot is per thread, so call this on
// the thread that returns the failure, just before returning. The code itself is not stored, and
// if the error object cannot be created the caller's HRESULT travels without words.
void PostError(HRESULT hr, const std::u16string& text) {
    com::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return;
    // Local copies, because the setters take non-const character pointers.
    std::u16string description = text, source = u"FakeComponent";
    create->SetDescription(description.data());
    create->SetSource(source.data());
    com::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(info))) SetErrorInfo(0, info.Get());
    (void)hr;
}

// Counts the fakes alive and keeps the shared script alive with them.
class Counted {
public:
    // As the first base this is constructed before the derived members, so m_shared is ready for
    // the derived constructors.
    explicit Counted(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        ++m_shared->live;
    }
    // Runs after the derived destructor and its members are finished, so `live` drops only once a
    // reader's worker has been dealt with. The lock is released before m_shared goes, which
    // matters when this fake holds the last reference to the script.
    ~Counted() {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        --m_shared->live;
    }

protected:
    std::shared_ptr<Shared> m_shared;
};

// One class plays the file readers and the handheld; m_handheld decides which faces it shows and
// where Read looks. m_mutex guards the reader's own properties and m_shared->mutex the script. The
// two are never held together, so no lock order has to be kept.
class FakeReader final : public Counted,
                         public com::DispatchImpl<IReader>,
                         public com::DispatchImpl<IVuraza640>,
                         public IConnectionPointContainer {
public:
    FakeReader(std::shared_ptr<Shared> shared, bool handheld)
        : Counted(std::move(shared)), m_handheld(handheld),
          m_events(Identity(), this, DIID__IReaderEvents) {}
    ~FakeReader() {
        // The worker fires through m_events, so it has to be finished before the sinks are
        // disconnected.
        m_worker.Join();   // from the worker itself it lets the thread go
        m_events.DisconnectAll();
    }

    // Several bases derive from IUnknown. COM identity requires one fixed pointer for it, so this
    // and QueryInterface both use the IReader base.
    IUnknown* Identity() { return static_cast<IReader*>(this); }

    // IDispatch depends on the kind of reader: a handheld gives its IVuraza640 face, so calls by
    // name reach Connect and ReadInfo, while a file reader gives IReader. A file reader refuses
    // IID_IVuraza640.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IAgileObject is a marker without methods of its own; answering it declares that the
        // object may be called from any apartment without a proxy.
        if (riid == IID_IUnknown || riid == IID_IReader || riid == IID_IAgileObject) *ppv = static_cast<IReader*>(this);
        else if (riid == IID_IDispatch) *ppv = m_handheld ? static_cast<IDispatch*>(static_cast<IVuraza640*>(this))
                                                          : static_cast<IDispatch*>(static_cast<IReader*>(this));
        else if (riid == IID_IVuraza640 && m_handheld) *ppv = static_cast<IVuraza640*>(this);
        else if (riid == IID_IConnectionPointContainer) *ppv = static_cast<IConnectionPointContainer*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        // The result is kept in a local because m_refs no longer exists after the delete. The
        // atomic decrement lets just one thread see zero.
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IReader
    HRESULT get_FileName(BSTR* p) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        *p = com::Bstr(std::u16string_view(m_fileName)).Detach();
        return S_OK;
    }
    HRESULT put_FileName(BSTR v) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The text is copied into m_fileName before the temporary Bstr dies at the end of the
        // statement; `v` stays the caller's.
        m_fileName = com::Bstr::Copy(v).View();
        // A new name drops the cable set earlier, so Convert reads the new file. A caller that
        // supplies its own cable must therefore set DataCable after FileName.
        m_dataCable.Reset();
        return S_OK;
    }
    HRESULT put_Editor(IEditor* e) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_editor = e;
        return S_OK;
    }
    HRESULT put_DataCable(ICable* c) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_dataCable = c;
        return S_OK;
    }
    HRESULT Convert(BOOL asynchronous) override {
        // Only the low 16 bits count: 0xFFFFFFFF leaves 0xFFFF and is refused, while 0x10000
        // leaves 0 and runs synchronously.
        if (asynchronous & 0xFFFF) return E_NOTIMPL;
        com::ComPtr<ICable> cable;
        com::ComPtr<IEditor> editor;
        {
            // Both pointers are copied so that the lock is free during the work. Read takes
            // m_mutex itself, and this mutex is not recursive.
            std::lock_guard<std::mutex> hold(m_mutex);
            cable = m_dataCable;
            editor = m_editor;
        }
        {
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            // Read records its thread too, so a Convert that has to read adds two entries.
            m_shared->workThreads.push_back(std::this_thread::get_id());
        }
        // Any read failure comes back as E_FAIL, though the text Read posted is left in place. A
        // missing editor is noticed only afterwards, so the read is still recorded.
        if (!cable && FAILED(Read(&cable))) return E_FAIL;
        if (!editor) return E_POINTER;
        const HRESULT hr = editor->Edit(cable.Get());
        // Sent only after a successful edit and before Convert returns; a failure is told by the
        // return value alone.
        if (SUCCEEDED(hr)) m_events.Fire(DISPID_ConvertionCompleted, {com::Variant(LONG(0))});
        return hr;
    }
    HRESULT Read(ICable** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::u16string name;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            name = m_fileName;
        }
        SourceCable source;
        bool found = false;
        std::function<void()> during;
        std::u16string failureText;
        {
            // Everything the read needs is copied here in one go. Changes that duringRead makes to
            // the script, the failure text included, therefore affect later reads and not this
            // one.
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            m_shared->reads.push_back(name);
            m_shared->workThreads.push_back(std::this_thread::get_id());
            during = m_shared->duringRead;
            m_shared->reading = true;
            failureText = m_shared->failureText;
            if (m_handheld) {
                // For a handheld the file name is the cable's key in decimal: "12" finds key 12,
                // "012" does not. The loop runs to the end, so the last of several equal keys
                // wins.
                for (const SourceCable& c : m_shared->handheld)
                    if (name == com::Utf8ToUtf16(std::to_string(c.key))) {
                        source = c;
                        found = true;
                    }
            } else if (const auto it = m_shared->files.find(name); it != m_shared->files.end()) {
                source = it->second;
                found = true;
            }
        }
        // Called without a lock, so the callback may take the script's mutex or use this reader.
        // `reading` is true meanwhile.
        if (during) during();
        {
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            m_shared->reading = false;
        }
        // An unknown name becomes E_FAIL; a known entry can carry a failure of its own. Both take
        // the same path below, with the same text.
        if (!found) source.readFailure = E_FAIL;
        if (FAILED(source.readFailure)) {
            PostError(source.readFailure, failureText);
            return source.readFailure;
        }
        com::ComPtr<ICable> cable;
        // Create below has no branch for CLSID_Cable, so the cable must come from whatever else
        // serves that class.
        HRESULT hr = com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        com::ComPtr<ICableInformation> info;
        com::ComPtr<IJobInformation> job;
        cable->get_CableInformation(&info);
        cable->get_JobInformation(&job);
        info->put_CableId(com::Bstr(std::u16string_view(source.id)));
        job->put_TestDate(source.testDate);
        // Only the number of fibres is scripted: with `fibers` at 3 the cable gets three new
        // tests, whose fields are not filled in.
        for (LONG i = 0; i < source.fibers; ++i) {
            com::ComPtr<IFiberTest> fibre;
            cable->NewFiberTest(&fibre);
        }
        *out = cable.Detach();
        return S_OK;
    }

    // IVuraza640
    HRESULT Connect(BSTR parameters) override {
        HRESULT answer, result;
        std::chrono::microseconds delay;
        {
            // The parameters are recorded even when the scripted answer is a failure.
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            m_shared->connects.push_back(std::u16string(com::Bstr::Copy(parameters).View()));
            answer = m_shared->connectAnswer;
            result = m_shared->connectionResult;
            delay = m_shared->connectDelay;
        }
        // Two outcomes are scripted apart. `answer` is returned at once, and a failing one starts
        // no worker and sends no event. `result` arrives later in ConnectionCompleted, so Connect
        // can return S_OK and the connection still fail.
        if (FAILED(answer)) return answer;
        // A second Connect waits here until the first one's delay and event are over.
        m_worker.Join();
        // The worker uses a raw `this`; the captured copy of this reference keeps the reader alive
        // if the caller releases it during the delay.
        com::ComPtr<IUnknown> keep(Identity());
        m_worker.Start([this, keep, result, delay]() mutable {
            // COM is set up per thread, and the worker calls event sinks. It is closed only after
            // `keep` is released, because that release may run the destructor, which disconnects
            // the sinks. Nothing may touch `this` after that release.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            m_events.Fire(DISPID_ConnectionCompleted, {com::Variant(LONG(result))});
            keep.Reset();   // may be the last reference: the reader then ends here
            CoUninitialize();
        });
        return S_OK;
    }
    HRESULT ReadInfo(LONG* count) override {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        m_shared->workThreads.push_back(std::this_thread::get_id());
        // On a scripted failure *count is left as it was, though the thread has already been
        // recorded.
        if (FAILED(m_shared->readInfoAnswer)) return m_shared->readInfoAnswer;
        *count = static_cast<LONG>(m_shared->handheld.size());
        return S_OK;
    }
    // Gives three parallel arrays: index i in each describes the same cable, and its key, written
    // in decimal, is the FileName that Read expects.
    HRESULT ReadCableInfo(SAFEARRAY** keys, SAFEARRAY** ids, SAFEARRAY** fibres) override {
        std::vector<SourceCable> cables;
        {
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            // Working from one copy keeps the array size and the elements in step if the script
            // changes meanwhile. No cables gives three empty arrays and S_OK.
            cables = m_shared->handheld;
        }
        const auto n = static_cast<ULONG>(cables.size());
        com::SafeArray k = com::SafeArray::Vector(VT_I4, n), t = com::SafeArray::Vector(VT_BSTR, n),
                       f = com::SafeArray::Vector(VT_I4, n);
        for (LONG i = 0; i < static_cast<LONG>(n); ++i) {
            LONG key = cables[i].key, count = cables[i].fibers;
            com::Bstr id(std::u16string_view(cables[i].id));
            SafeArrayPutElement(k.Get(), &i, &key);
            // For VT_BSTR the string pointer itself is passed, not its address as for VT_I4. The
            // array stores its own copy, so `id` can free its string.
            SafeArrayPutElement(t.Get(), &i, id.Get());
            SafeArrayPutElement(f.Get(), &i, &count);
        }
        *keys = k.Detach();
        *ids = t.Detach();
        *fibres = f.Detach();
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        // The reader has a single event source; for any other interface the caller gets null and
        // this code.
        if (riid != DIID__IReaderEvents) return CONNECT_E_NOCONNECTION;
        *pp = &m_events;
        m_events.AddRef();
        return S_OK;
    }

private:
    std::atomic<LONG> m_refs{0};
    bool m_handheld;
    com::ConnectionPoint m_events;
    // Guards m_fileName, m_dataCable and m_editor.
    std::mutex m_mutex;
    std::u16string m_fileName;
    com::ComPtr<ICable> m_dataCable;
    com::ComPtr<IEditor> m_editor;
    sys::Thread m_worker;
};

class FakeEditor final : public Counted,
                         public com::DispatchImpl<IEditor>,
                         public NoDispatch<IEditorAscii>,
                         public NoDispatch<IUnitUse>,
                         public NoDispatch<IEditorXml> {
public:
    FakeEditor(std::shared_ptr<Shared> shared, const CLSID& clsid) : Counted(std::move(shared)), m_clsid(clsid) {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        // The index is taken under the same lock as the push, so it names this editor's entry: the
        // third editor gets 2. An index stays right when a later push_back moves the elements,
        // which a pointer would not.
        m_index = m_shared->editors.size();
        m_shared->editors.push_back(EditorState{clsid, u"\t", 0, 120000, u""});
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The ASCII editor adds IEditorAscii and IUnitUse, the XML editor IEditorXml and IUnitUse;
        // the remaining one has IEditor alone.
        const bool ascii = m_clsid == CLSID_EditorAscii, xml = m_clsid == CLSID_EditorXml;
        if (riid == IID_IUnknown || riid == IID_IEditor || riid == IID_IDispatch || riid == IID_IAgileObject)
            *ppv = static_cast<IEditor*>(this);
        else if (riid == IID_IEditorAscii && ascii) *ppv = static_cast<IEditorAscii*>(this);
        else if (riid == IID_IUnitUse && (ascii || xml)) *ppv = static_cast<IUnitUse*>(this);
        else if (riid == IID_IEditorXml && xml) *ppv = static_cast<IEditorXml*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IEditor
    HRESULT get_FileName(BSTR* p) override {
        *p = com::Bstr(std::u16string_view(m_fileName)).Detach();
        return S_OK;
    }
    // The name and the directory have no lock, unlike the reader's properties: set them before
    // Edit, from one thread at a time.
    HRESULT put_FileName(BSTR v) override {
        m_fileName = com::Bstr::Copy(v).View();
        return S_OK;
    }
    HRESULT put_EditSection(LONG) override { return S_OK; }
    HRESULT put_Directory(BSTR v) override {
        m_directory = com::Bstr::Copy(v).View();
        return S_OK;
    }
    HRESULT Edit(ICable* cable) override {
        if (!cable) return E_POINTER;
        // Plain joining, so the directory must end in its separator: "/out/" and "a.csv" give
        // "/out/a.csv", but "/out" gives "/outa.csv".
        const std::u16string path = m_directory + m_fileName;
        HRESULT failure = S_OK;
        {
            std::lock_guard<std::mutex> hold(m_shared->mutex);
            // Recorded before the failure is looked up, so failed attempts are listed too. The
            // list holds full paths, while editFailures is keyed by the bare file name.
            m_shared->edits.push_back(path);
            if (const auto it = m_shared->editFailures.find(m_fileName); it != m_shared->editFailures.end())
                failure = it->second;
        }
        // A scripted failure returns before the file is opened, so an existing file keeps its
        // contents.
        if (FAILED(failure)) {
            PostError(failure, u"The file cannot be written.");
            return failure;
        }
        com::ComPtr<ICableInformation> info;
        cable->get_CableInformation(&info);
        BSTR id = nullptr;
        info->get_CableId(&id);
        // Replaces an existing file; binary mode keeps the line end a single byte.
        std::ofstream out(com::Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
        out << "cable " << com::Utf16ToUtf8(com::Bstr::Copy(id).View()) << "\n";
        SysFreeString(id);
        // A file that could not be opened ends up here as well, without the error text a scripted
        // failure has.
        return out ? S_OK : STG_E_ACCESSDENIED;
    }

    // IEditorAscii
    HRESULT put_Separator(BSTR v) override {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        m_shared->editors[m_index].separator = com::Bstr::Copy(v).View();
        return S_OK;
    }
    // IUnitUse
    HRESULT put_PowerUnit(LONG v) override {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        m_shared->editors[m_index].powerUnit = v;
        return S_OK;
    }
    HRESULT put_LengthUnit(LONG v) override {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        m_shared->editors[m_index].lengthUnit = v;
        return S_OK;
    }
    // IEditorXml: only the copyright is kept.
    HRESULT put_LegalCopyright(BSTR v) override {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        m_shared->editors[m_index].copyright = com::Bstr::Copy(v).View();
        return S_OK;
    }
// The flags are not stored: each reads as VARIANT_TRUE whatever was put.
#define FAKE_XML_BOOL(Name)                                                      \
    HRESULT get_##Name(VARIANT_BOOL* p) override {                               \
        *p = VARIANT_TRUE;                                                       \
        return S_OK;                                                             \
    }                                                                            \
    HRESULT put_##Name(VARIANT_BOOL) override { return S_OK; }
// A null BSTR stands for an empty string. Only the getter is generated, since the setter of
// LegalCopyright above keeps its value.
#define FAKE_XML_TEXT(Name)                                                      \
    HRESULT get_##Name(BSTR* p) override {                                       \
        *p = nullptr;                                                            \
        return S_OK;                                                             \
    }
    FAKE_XML_BOOL(JobInformation)
    FAKE_XML_BOOL(CableInformation)
    FAKE_XML_BOOL(Thresholds)
    FAKE_XML_BOOL(FiberInformation)
    FAKE_XML_BOOL(OrlResults)
    FAKE_XML_BOOL(BisweepResults)
    FAKE_XML_BOOL(LossResults)
    FAKE_XML_BOOL(PowerResults)
    FAKE_XML_BOOL(SystemInformation)
    FAKE_XML_BOOL(Logo)
    FAKE_XML_BOOL(FiberComment)
    FAKE_XML_BOOL(Reference)
    FAKE_XML_TEXT(ReportName)
    FAKE_XML_TEXT(LogoRelativePathAndFileName)
    FAKE_XML_TEXT(LegalCopyright)
    FAKE_XML_TEXT(StyleSheetRelativePathAndFileName)
    HRESULT put_ReportName(BSTR) override { return S_OK; }
    HRESULT put_LogoRelativePathAndFileName(BSTR) override { return S_OK; }
    HRESULT put_StyleSheetRelativePathAndFileName(BSTR) override { return S_OK; }
#undef FAKE_XML_BOOL
#undef FAKE_XML_TEXT

private:
    std::atomic<LONG> m_refs{0};
    CLSID m_clsid;
    std::size_t m_index;
    std::u16string m_fileName, m_directory;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

HRESULT FakeComponents::Create(const CLSID& clsid, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Refusals come first, so a refused class is answered as unregistered even if it is known
    // below, and it is not entered in `created`.
    for (const CLSID& refused : m_refused)
        if (refused == clsid) return REGDB_E_CLASSNOTREG;
    IUnknown* made = nullptr;
    // The casts to IReader and IEditor pick one of several IUnknown bases; a direct conversion
    // would be ambiguous.
    if (clsid == CLSID_Reader7740 || clsid == CLSID_Reader7716 || clsid == CLSID_Vuraza640)
        made = static_cast<IReader*>(new FakeReader(m_shared, clsid == CLSID_Vuraza640));
    else if (clsid == CLSID_Editor7740 || clsid == CLSID_EditorAscii || clsid == CLSID_EditorXml)
        made = static_cast<IEditor*>(new FakeEditor(m_shared, clsid));
    else
        return REGDB_E_CLASSNOTREG;
    {
        std::lock_guard<std::mutex> hold(m_shared->mutex);
        // Recorded before the interface is asked for, so an object that lacks `iid` is listed as
        // well.
        m_shared->created.push_back(clsid);
    }
    // Objects start at zero references. This one holds the object through the query: on success
    // the count goes 1, 2, 1 and the caller owns the last; on failure it goes 1, 0 and Release
    // deletes the object.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

}  // namespace fakes
