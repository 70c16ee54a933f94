// The error-handling library of the Tallyworks and Formatworks servers (namespace QuorvelError).
#pragma once

#include "errorhandling/EventLogHook.h"
#include "errorhandling/Exceptions.h"
#include "errorhandling/LogWindow.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/ProcessHandlers.h"
#include "errorhandling/SafeArrayConv.h"
#include "errorhandling/TextUtils.h"
