// Calls by name through a component's automation interface, as the program makes them on its
// readers and editors ("FileName", "Read", "DataCable", "Editor", "Convert", "Directory").
// Every failure throws CartError with the failure's number and the description the component
// posted.
#pragma once

#include <QString>

#include "com/ptr.h"
#include "com/unknown.h"
#include "com/variant.h"
#include "tallyworks/tallyworks.h"

namespace automation {

com::Bstr ToBstr(const QString& text);
QString FromBstr(BSTR text);

void PutProperty(IDispatch* object, const char16_t* name, const com::Variant& value);
void PutText(IDispatch* object, const char16_t* name, const QString& text);
void PutObject(IDispatch* object, const char16_t* name, IDispatch* value);
void CallMethod(IDispatch* object, const char16_t* name, const com::Variant& argument);
// "Read": the method whose one argument, by reference, receives the new cable.
com::ComPtr<ICable> Read(IDispatch* reader);

}  // namespace automation
