// Everything of the component runtime.
#pragma once

#include "com/bstr.h"
#include "com/connection.h"
#include "com/dispatch.h"
#include "com/enumvariant.h"
#include "com/module.h"
#include "com/object.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "com/safearray.h"
#include "com/types.h"
#include "com/unknown.h"
#include "com/variant.h"
