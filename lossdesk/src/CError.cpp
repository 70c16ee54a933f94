/*
 * Turns an exception into a plain record by rethrowing it and catching it by type. The catching
 * code can then fill in Routine and RoutineDesc. Raising the record throws an AppError, either
 * with the texts as captured or with those two folded in.
 */
#include "CError.h"

#include "AppError.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "data/ComText.h"

CError::CError() : CError(std::current_exception()) {}

CError::CError(std::exception_ptr failure) {
    // Rethrowing a null exception_ptr is undefined, so the record keeps its defaults.
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        Number = e.Number;
        Description = e.Description;
        Source = e.Source;
        HelpFile = e.HelpFile;
        HelpContext = e.HelpContext;
        LastDllError = e.LastDllError;
    } catch (const com::ComError& e) {
        // Source and the help fields stay empty for a COM failure.
        Number = static_cast<std::int32_t>(e.Error());
        Description = lossdesk::ComFailure(e.Error()).Description;
    } catch (const std::exception& e) {
        Number = static_cast<std::int32_t>(E_FAIL);
        Description = QString::fromUtf8(e.what());
        Source = QStringLiteral("Lossdesk");
    } catch (...) {
        Number = static_cast<std::int32_t>(E_UNEXPECTED);
        Description = QStringLiteral("Unexpected failure.");
        Source = QStringLiteral("Lossdesk");
    }
}

QString CError::SourceEx() const { return Routine.isEmpty() ? Source : Source + QLatin1Char(':') + Routine; }

QString CError::DescriptionEx() const {
    return RoutineDesc.isEmpty() ? Description : Description + QStringLiteral("\r\n") + RoutineDesc;
}

void CError::Raise() const {
    AppError e(Number, Description, Source, HelpFile, HelpContext);
    e.LastDllError = LastDllError;
    throw e;
}

void CError::RaiseEx() const {
    // Source "Lossdesk" with Routine "Load" is thrown as "Lossdesk:Load".
    AppError e(Number, DescriptionEx(), SourceEx(), HelpFile, HelpContext);
    e.LastDllError = LastDllError;
    throw e;
}
