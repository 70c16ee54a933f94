/*
 * Translates texts with the help of two files, a language list and a dictionary, that Initialize
 * reads and parses. A file that can't be used is reported through Status and StatusText while
 * Initialize still returns S_OK, so a caller has to read Status to learn the outcome. Translate
 * consults the dictionary only in the two translating states and otherwise hands the text back
 * unchanged, so a client can show the result in either case. The tables at the end map names to
 * dispatch ids for clients that call by name.
 */
#include "Translator.h"

#include <cerrno>
#include <mutex>
#include <tuple>

#include "com/bstr.h"
#include "com/variant.h"
#include "system/files.h"

namespace translator {
namespace {

// A null BSTR counts as an empty path. The length comes from SysStringLen, so a NUL inside the
// text does not cut it short.
std::string Path(BSTR b) {
    return sys::NormalizePath(com::Utf16ToUtf8(b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view()));
}

std::string Utf8(BSTR b) { return com::Utf16ToUtf8(b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view()); }

// The number a VARIANT holds, when it holds one (a text that reads as a number counts).
bool NumericLanguage(const VARIANT* v, std::int32_t& lcid) {
    if (!v) return false;
    if (v->vt == VT_EMPTY || v->vt == VT_NULL || v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) return false;
    // The conversion works on a copy, so the caller's VARIANT keeps its type and value. The text
    // "1036" becomes 1036; "French" fails to convert and counts as no number.
    com::Variant copy(*v);
    if (FAILED(copy.ChangeType(VT_I4))) return false;
    lcid = copy.lVal;
    return true;
}

// A file of ours is read whole through the platform's reading door (another user's link in a
// shared folder is not followed, nothing but a regular file is opened), after its size is known
// to be within bounds: 0, or the errno value of the failure (EFBIG for a file above the bound).
int ReadBounded(const std::string& path, std::string& bytes, std::string& reason) {
    const int err = sys::ReadFile(path, bytes, kMaxFileBytes);
    if (err != 0)
        reason = err == EFBIG ? "larger than " + std::to_string(kMaxFileBytes) + " bytes" : sys::FileErrorText(err);
    return err;
}

}  // namespace

HRESULT CTranslatorComponent::Initialize(BSTR dictionaryFile, BSTR languageFile, VARIANT* languageId,
                                         BSTR chineseFontName, DOUBLE chineseFontSize) {
    try {
        // Held across the file reads as well, so a Translate on another thread waits and does not
        // see the state half replaced.
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        m_chineseFontName = chineseFontName ? std::u16string(chineseFontName, SysStringLen(chineseFontName)) : u"";
        m_chineseFontSize = chineseFontSize;
        // The old data goes first, so a failed call leaves nothing of an earlier good one to
        // translate with. The font stored above stays, whatever becomes of the files.
        m_languages = {};
        m_dictionary = {};
        m_languageId = 0;

        const std::string languagePath = Path(languageFile), dictionaryPath = Path(dictionaryFile);
        std::string languageBytes, dictionaryBytes, reason;
        // Both files are read before either is parsed, so a missing dictionary is reported even
        // when the language file is damaged. The tuples hold pointers, which lets the loop fill
        // the strings declared outside it; the first failure ends the call.
        for (auto [path, bytes, what] : {std::tuple{&languagePath, &languageBytes, "language file "},
                                         std::tuple{&dictionaryPath, &dictionaryBytes, "dictionary file "}}) {
            if (const int err = ReadBounded(*path, *bytes, reason)) {
                // A file too large to be one of ours is refused as a damaged one is.
                m_status = err == EFBIG ? STATUS_FILE_REFUSED : STATUS_NOT_INITIALIZED;
                m_statusText = what + *path + ": " + reason;
                return S_OK;
            }
        }
        // Parsed into locals and moved to the members once both files have passed, so a good
        // language list is never kept beside a refused dictionary.
        LanguageList languages;
        Dictionary dictionary;
        if (!ParseLanguageFile(languageBytes, languages, reason)) {
            m_status = STATUS_FILE_REFUSED;
            m_statusText = "language file " + languagePath + ", " + reason;
            return S_OK;
        }
        if (!ParseDictionary(dictionaryBytes, dictionary, reason)) {
            m_status = STATUS_FILE_REFUSED;
            m_statusText = "dictionary file " + dictionaryPath + ", " + reason;
            return S_OK;
        }
        m_languages = std::move(languages);
        m_dictionary = std::move(dictionary);
        std::int32_t wanted = 0;
        if (NumericLanguage(languageId, wanted) && m_languages.Has(wanted)) {
            m_languageId = wanted;
            m_status = STATUS_TRANSLATING;
            m_statusText = "translating into " + std::to_string(wanted);
        } else {
            // front() needs a non-empty list, which holds because ParseLanguageFile refuses a file
            // that lists no language. With 1033 and 1036 listed, a wanted 1031 ends here as 1033.
            m_languageId = m_languages.languages.front().lcid;
            m_status = STATUS_DEFAULT_LANGUAGE;
            m_statusText = "default language " + std::to_string(m_languageId);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CTranslatorComponent::get_Status(LONG* pVal) {
    if (!pVal) return E_POINTER;
    std::lock_guard<sys::CriticalSection> hold(ObjectLock());
    *pVal = m_status;
    return S_OK;
}

HRESULT CTranslatorComponent::get_StatusText(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    try {
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        return com::Bstr::FromUtf8(m_statusText).CopyTo(pVal);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTranslatorComponent::get_Settings(ITranslatorSettings** ppVal) {
    if (!ppVal) return E_POINTER;
    // The settings are a face of the component itself.
    return static_cast<ITranslator*>(this)->QueryInterface(ITranslatorSettings::iid, reinterpret_cast<void**>(ppVal));
}

HRESULT CTranslatorComponent::Translate(BSTR text, VARIANT /*font*/, BSTR section, BSTR key, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    try {
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        if (m_status == STATUS_TRANSLATING || m_status == STATUS_DEFAULT_LANGUAGE) {
            // The pointer leads into m_dictionary, so the text is copied out before the lock is
            // released. A null section, key or text is looked up as an empty one.
            if (const std::string* t = m_dictionary.Find(Utf8(section), Utf8(key), Utf8(text), m_languageId))
                return com::Bstr::FromUtf8(*t).CopyTo(result);
        }
        return com::Bstr::Copy(text).CopyTo(result);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTranslatorComponent::get_LanguageId(LONG* pVal) {
    if (!pVal) return E_POINTER;
    std::lock_guard<sys::CriticalSection> hold(ObjectLock());
    *pVal = m_languageId;
    return S_OK;
}

HRESULT CTranslatorComponent::get_ChineseFontName(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    try {
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        return com::Bstr(std::u16string_view(m_chineseFontName)).CopyTo(pVal);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTranslatorComponent::get_ChineseFontSize(DOUBLE* pVal) {
    if (!pVal) return E_POINTER;
    std::lock_guard<sys::CriticalSection> hold(ObjectLock());
    *pVal = m_chineseFontSize;
    return S_OK;
}

}  // namespace translator

// The unused pointer argument serves to pick the overload by interface type. Clients may keep the
// ids, so a new member needs a new number rather than a place in the sequence.
const com::DispatchTable& DispatchTableFor(ITranslator*) {
    static const com::DispatchTable t{
        com::Method<&ITranslator::Initialize>(u"Initialize", 1),
        com::Get<&ITranslator::get_Status>(u"Status", 2),
        com::Get<&ITranslator::get_Settings>(u"Settings", 3),
        com::MethodRet<&ITranslator::Translate>(u"Translate", 4),
        com::Get<&ITranslator::get_StatusText>(u"StatusText", 5),
    };
    return t;
}

// Ids start again at 1 because they are counted per interface.
const com::DispatchTable& DispatchTableFor(ITranslatorSettings*) {
    static const com::DispatchTable t{
        com::Get<&ITranslatorSettings::get_LanguageId>(u"LanguageId", 1),
        com::Get<&ITranslatorSettings::get_ChineseFontName>(u"ChineseFontName", 2),
        com::Get<&ITranslatorSettings::get_ChineseFontSize>(u"ChineseFontSize", 3),
    };
    return t;
}
