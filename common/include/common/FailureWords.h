// The words both programs show for a failure that a server gives back as a bare code (the
// servers post no description with their own codes), in the language of the interface.
//
//   const QString words = FailureWords(translator, hr);   // "" when nothing has words for hr
//   const QString why = FileCauseWords(translator, errno, QuorvelError::FileUse::Read);
#pragma once

#include <QString>

#include "com/types.h"
#include "errorhandling/FileFailure.h"

class CTranslator;

// The words of a failed file write or read (errorhandling/FileFailure.h), else the system's text
// for the code, else the message table's; passed through `translator` when one is given. The
// table keeps the servers' texts as they are (some in French, and callers may compare them): the
// programs' dictionaries give the interface language's words for them. Empty when none of them
// has words for the code.
QString FailureWords(CTranslator* translator, HRESULT hr);

// Why a file could not be read or written, for `err` (an errno value of the platform's file
// helpers): the error library's words for the cause (errorhandling/FileFailure.h), else the
// system's text in English (never in the process locale's language, which need not be the
// interface's); passed through `translator` when one is given. Never empty.
QString FileCauseWords(CTranslator* translator, int err, QuorvelError::FileUse use);
