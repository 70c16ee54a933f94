// The engineering members of the shared shape, made from their rows (engineering_members.inc):
// each is its row run by Probedrive::RunShaped. Their parameters follow from the row, so a row
// that disagrees with the type library does not compile.
#include "EngineeringShape.h"

namespace probedrive {

using engineering::AddressParameter;
using engineering::Enc;
using engineering::In;
using engineering::Out;

// The parameter list of a row: the addressing argument, one per argument encoding, one out
// pointer per reply encoding. The pieces begin with a comma, and PD_LIST drops the first.
#define PD_CAT(a, b) PD_CAT_I(a, b)
#define PD_CAT_I(a, b) a##b
#define PD_COUNT(...) PD_COUNT_I(__VA_OPT__(__VA_ARGS__, ) 6, 5, 4, 3, 2, 1, 0)
#define PD_COUNT_I(a, b, c, d, e, f, n, ...) n
#define PD_LIST(...) PD_LIST_I(__VA_ARGS__)
#define PD_LIST_I(first, ...) __VA_ARGS__

#define PD_ADDRESS_None
#define PD_ADDRESS_Sensor
#define PD_ADDRESS_FiberPort , AddressParameter<engineering::Address::FiberPort> a
#define PD_ADDRESS_SourcePort , AddressParameter<engineering::Address::SourcePort> a
#define PD_ADDRESS_Laser , AddressParameter<engineering::Address::Laser> a
#define PD_ADDRESS_Ior , AddressParameter<engineering::Address::Ior> a
#define PD_ADDRESS_NAME_None
#define PD_ADDRESS_NAME_Sensor
#define PD_ADDRESS_NAME_FiberPort , a
#define PD_ADDRESS_NAME_SourcePort , a
#define PD_ADDRESS_NAME_Laser , a
#define PD_ADDRESS_NAME_Ior , a

#define PD_INS(...) PD_CAT(PD_INS_, PD_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define PD_INS_0()
#define PD_INS_1(a) , In<Enc::a> i0
#define PD_INS_2(a, b) PD_INS_1(a), In<Enc::b> i1
#define PD_INS_3(a, b, c) PD_INS_2(a, b), In<Enc::c> i2
#define PD_INS_4(a, b, c, d) PD_INS_3(a, b, c), In<Enc::d> i3
#define PD_INS_5(a, b, c, d, e) PD_INS_4(a, b, c, d), In<Enc::e> i4
#define PD_INS_6(a, b, c, d, e, f) PD_INS_5(a, b, c, d, e), In<Enc::f> i5
#define PD_IN_NAMES(...) PD_CAT(PD_IN_NAMES_, PD_COUNT(__VA_ARGS__))
#define PD_IN_NAMES_0
#define PD_IN_NAMES_1 , i0
#define PD_IN_NAMES_2 PD_IN_NAMES_1, i1
#define PD_IN_NAMES_3 PD_IN_NAMES_2, i2
#define PD_IN_NAMES_4 PD_IN_NAMES_3, i3
#define PD_IN_NAMES_5 PD_IN_NAMES_4, i4
#define PD_IN_NAMES_6 PD_IN_NAMES_5, i5

#define PD_OUTS(...) PD_CAT(PD_OUTS_, PD_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define PD_OUTS_0()
#define PD_OUTS_1(a) , Out<Enc::a>* o0
#define PD_OUTS_2(a, b) PD_OUTS_1(a), Out<Enc::b>* o1
#define PD_OUTS_3(a, b, c) PD_OUTS_2(a, b), Out<Enc::c>* o2
#define PD_OUTS_4(a, b, c, d) PD_OUTS_3(a, b, c), Out<Enc::d>* o3
#define PD_OUTS_5(a, b, c, d, e) PD_OUTS_4(a, b, c, d), Out<Enc::e>* o4
#define PD_OUTS_6(a, b, c, d, e, f) PD_OUTS_5(a, b, c, d, e), Out<Enc::f>* o5
#define PD_OUT_NAMES(...) PD_CAT(PD_OUT_NAMES_, PD_COUNT(__VA_ARGS__))
#define PD_OUT_NAMES_0
#define PD_OUT_NAMES_1 , o0
#define PD_OUT_NAMES_2 PD_OUT_NAMES_1, o1
#define PD_OUT_NAMES_3 PD_OUT_NAMES_2, o2
#define PD_OUT_NAMES_4 PD_OUT_NAMES_3, o3
#define PD_OUT_NAMES_5 PD_OUT_NAMES_4, o4
#define PD_OUT_NAMES_6 PD_OUT_NAMES_5, o5

#define PD_MEMBER(iface, slot, member, mode, address, builder, args, replies, save)                        \
    HRESULT Probedrive::member(PD_LIST(PD_CAT(PD_ADDRESS_, address) PD_INS args PD_OUTS replies)) {          \
        return RunShaped<engineering::rows::member>(                                                         \
            PD_LIST(PD_CAT(PD_ADDRESS_NAME_, address) PD_IN_NAMES args PD_OUT_NAMES replies));              \
    }
#define PD_SHAPE(...)
#include "engineering_members.inc"

}  // namespace probedrive
