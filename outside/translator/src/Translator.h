// Class Translator: the translator component. Its state (the files read, the language chosen)
// changes only in Initialize; every member holds the object lock.
#pragma once

#include <string>

#include "TranslationFiles.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "translator/translator.h"

namespace translator {

// Both interfaces are faces of one object and share its state and lifetime. A client that asks for
// plain IDispatch gets the ITranslator members, and reaches the language and font through
// Settings.
class CTranslatorComponent : public com::ObjectRoot,
                             public com::DispatchImpl<ITranslator>,
                             public com::DispatchImpl<ITranslatorSettings>,
                             public com::SupportErrorInfoImpl<ITranslator, ITranslatorSettings> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ITranslator>, com::Iface<IDispatch, ITranslator>,
                                         com::Iface<ITranslatorSettings>, com::Iface<ISupportErrorInfo>>;

    // ITranslator
    HRESULT Initialize(BSTR dictionaryFile, BSTR languageFile, VARIANT* languageId, BSTR chineseFontName,
                       DOUBLE chineseFontSize) override;
    HRESULT get_Status(LONG* pVal) override;
    HRESULT get_Settings(ITranslatorSettings** ppVal) override;
    HRESULT Translate(BSTR text, VARIANT font, BSTR section, BSTR key, BSTR* result) override;
    HRESULT get_StatusText(BSTR* pVal) override;

    // ITranslatorSettings
    HRESULT get_LanguageId(LONG* pVal) override;
    HRESULT get_ChineseFontName(BSTR* pVal) override;
    HRESULT get_ChineseFontSize(DOUBLE* pVal) override;

private:
    // Decides whether Translate looks anything up. Initialize sets it together with m_statusText,
    // so the two describe the same outcome.
    LONG m_status = STATUS_NOT_INITIALIZED;
    std::string m_statusText = "not initialised";
    // Empty, like m_dictionary, unless both files of the last Initialize were accepted.
    LanguageList m_languages;
    Dictionary m_dictionary;
    // 0 until a language is chosen; it can't clash with a listed one, since the language file
    // parser refuses the identifier 0.
    std::int32_t m_languageId = 0;
    std::u16string m_chineseFontName;
    DOUBLE m_chineseFontSize = 0.0;
};

}  // namespace translator
