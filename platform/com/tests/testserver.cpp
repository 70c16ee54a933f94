/*
 * Makes the test server: one table ties class identifiers to C++ classes and ProgIDs, another ties
 * IWidget's names and dispids to its methods, and the closing macro receives the class table and
 * the type library's identity.
 */
#include "widget.h"

namespace {

using comtest::CFailing;
using comtest::CWidget;

const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<CWidget>(CLSID_Widget, "ComTest.Widget", "ComTest.Widget.1", "Widget Class"),
    com::ClassEntry::Of<CFailing>(CLSID_Failing, "ComTest.Failing", "ComTest.Failing.1", "Failing Class"),
};

}  // namespace

// The argument only selects the overload by interface type. The static table is built once, on the
// first call.
const com::DispatchTable& DispatchTableFor(IWidget*) {
    static const com::DispatchTable t{
        com::Get<&IWidget::get_Value>(u"Value", 1),
        com::Put<&IWidget::put_Value>(u"Value", 1),
        com::Get<&IWidget::get_Name>(u"Name", 2),
        com::Put<&IWidget::put_Name>(u"Name", 2),
        com::MethodRet<&IWidget::Add>(u"Add", 3),
        com::Method<&IWidget::MakeChild>(u"MakeChild", 4),
        com::Get<&IWidget::get_Flag>(u"Flag", 5),
        com::Put<&IWidget::put_Flag>(u"Flag", 5),
        com::MethodRet<&IWidget::Adopt>(u"Adopt", 6),
        com::Method<&IWidget::Split>(u"Split", 7),
        com::Method<&IWidget::Fire>(u"Fire", 8),
    };
    return t;
}

COM_SERVER_MODULE(kClasses, LIBID_ComTestServer, "ComTestServer", "1.0")
