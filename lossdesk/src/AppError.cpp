/*
 * Fills the exception's public fields; m_what is built from the Description member because the
 * parameter has been moved from by then.
 */
#include "AppError.h"

AppError::AppError(std::int32_t number, QString description, QString source, QString helpFile,
                   std::int32_t helpContext)
    : Number(number),
      Description(std::move(description)),
      Source(std::move(source)),
      HelpFile(std::move(helpFile)),
      HelpContext(helpContext),
      m_what(Description.toStdString()) {}
