// The translator component: an outside in-process server that translates the texts a program
// shows, from a dictionary file and a language file in our own format (docs/translator.md).
//
// A client creates class Translator by class identifier, initialises it once with the two files
// and the language wanted, then asks it for texts. A text is looked up by the section (a window's
// type name, or empty), the key (a control's name, or empty) and the text itself; a text without
// a translation comes back unchanged, and so does every text while the component is not
// initialised (Status 1) or refused one of its files (Status 2).
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"

namespace com {
class DispatchTable;
}

namespace translator {

// ITranslator::get_Status.
enum EStatus : LONG {
    STATUS_TRANSLATING = 0,        // initialised in the language asked for
    STATUS_NOT_INITIALIZED = 1,    // never initialised, or a file could not be read
    STATUS_FILE_REFUSED = 2,       // a file is not in the format: texts stay unchanged
    STATUS_DEFAULT_LANGUAGE = 3,   // the language asked for is not in the language file: its
                                   // first language (the default) is used
};

}  // namespace translator

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// What the component settled on (dual).
struct ITranslatorSettings : IDispatch {
    static constexpr IID iid = com::MakeGuid("E793CA5A-8078-4949-9625-B17AEF7095D1");
    virtual HRESULT get_LanguageId(LONG* pVal) = 0;        // slot 7, dispid 1
    virtual HRESULT get_ChineseFontName(BSTR* pVal) = 0;   // slot 8, dispid 2
    virtual HRESULT get_ChineseFontSize(DOUBLE* pVal) = 0; // slot 9, dispid 3 (points)
};
const com::DispatchTable& DispatchTableFor(ITranslatorSettings*);

// The translator (dual).
struct ITranslator : IDispatch {
    static constexpr IID iid = com::MakeGuid("B1A05B75-B9C5-4C67-8396-3DD5B7441B8C");
    // Slot 7. Reads both files (paths in UTF-8 or with "\" separators alike) and chooses the
    // language: `languageId` holding a number (any numeric VARIANT, or a text that reads as one)
    // asks for that language; any other value lets the component take its default language.
    // The Chinese font name and size are kept for the settings. Always S_OK but for a null
    // pointer: the outcome is the status, and its reason the status text.
    virtual HRESULT Initialize(BSTR dictionaryFile, BSTR languageFile, VARIANT* languageId, BSTR chineseFontName,
                               DOUBLE chineseFontSize) = 0;                                     // dispid 1
    virtual HRESULT get_Status(LONG* pVal) = 0;                                             // slot 8, dispid 2
    virtual HRESULT get_Settings(ITranslatorSettings** ppVal) = 0;                          // slot 9, dispid 3
    // Slot 10. The translation of `text` found under `section` and `key`; `font` is accepted
    // and not used (fonts are the caller's business).
    virtual HRESULT Translate(BSTR text, VARIANT font, BSTR section, BSTR key, BSTR* result) = 0;   // dispid 4 [retval]
    // Slot 11. Why the status is what it is ("dictionary file, line 12: unknown escape \q").
    virtual HRESULT get_StatusText(BSTR* pVal) = 0;                                         // dispid 5
};
const com::DispatchTable& DispatchTableFor(ITranslator*);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr GUID LIBID_TranslatorLib = com::MakeGuid("AA7E4983-9758-4D38-8894-244132AE1EBF");
inline constexpr CLSID CLSID_Translator = com::MakeGuid("6F1B91F7-0E62-420F-8230-62FF6C834E6F");
inline constexpr const IID& IID_ITranslator = ITranslator::iid;
inline constexpr const IID& IID_ITranslatorSettings = ITranslatorSettings::iid;

inline constexpr const char* kTranslatorProgId = "Quorvel.Translator";
inline constexpr const char* kTranslatorVersionedProgId = "Quorvel.Translator.1";
