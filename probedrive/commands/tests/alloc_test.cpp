// A command costs no heap allocation unless it carries a text or a list. This file replaces
// the global allocation functions of the test program with counting ones.
#include <gtest/gtest.h>

#include "counting_new.h"
#include "probedrive_commands/CommandHarness.h"

namespace probedrive {
namespace {

// Answers every command with the same prepared reply; holds no container.
class FixedReplyLink : public ModuleLink {
public:
    CommandFrame next;
    void LinkTransact(const CommandFrame&, CommandFrame& reply, bool replyExpected) override {
        if (replyExpected) reply = next;
    }
    void Trace(std::string_view) override {}
    void TraceBanner(std::string&) override {}
};

bool CarriesTextOrList(const FieldList& fields) {
    for (std::size_t i = 0; i < fields.size; ++i)
        if (fields.items[i].first == FieldKind::Str || fields.items[i].first == FieldKind::List) return true;
    return false;
}

TEST(Commands, BuildersWithoutTextOrListAllocateNothing) {
    std::size_t measured = 0;
    testing::ForEachCommand([&]<CommandId Id>() {
        const CommandSpec& spec = SpecOf(Id);
        if (CarriesTextOrList(spec.args) || CarriesTextOrList(spec.reply)) return;
        FixedReplyLink link;
        testing::CommandCall<Id> call;
        call.SetMask(0x0024);
        testing::EncodeSampleReply(spec, call.Mask(), link.next);

        const long before = countingnew::Allocations();
        call.Call(link);
        EXPECT_EQ(countingnew::Allocations() - before, 0) << spec.name;
        ++measured;
    });
    EXPECT_GT(measured, 200u);
}

}  // namespace
}  // namespace probedrive
