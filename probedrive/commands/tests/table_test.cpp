// Walks the whole command table: code families, the frame each row sends, the reply flag, and
// every shortened reply of every row.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "probedrive_commands/CommandHarness.h"
#include "probedrive_commands/RecordingLink.h"

// Reply locations are compared as a whole; dates have no comparison of their own.
bool operator==(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    // All eight fields take part, so two dates that differ only in wDayOfWeek or in milliseconds
    // count as different.
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

namespace probedrive {
namespace {

using testing::Bytes;
using testing::RecordingLink;

// Only the first code.length bytes of the storage belong to the code. Taking more would upset the
// duplicate and prefix checks below.
Bytes CodeBytes(const CommandSpec& spec) {
    return Bytes(spec.code.bytes.begin(), spec.code.bytes.begin() + spec.code.length);
}

// The length of a code decides which first bytes it may have. The one-byte ranges leave out FB,
// FC, FD and FF, so a one-byte code cannot be the start of a longer one.
bool InFamily(const Bytes& code) {
    switch (code.size()) {
        case 1: return (code[0] >= 0x23 && code[0] <= 0xB9) || (code[0] >= 0xD0 && code[0] <= 0xDE);
        // FF opens both two-byte and three-byte codes, and the second byte tells them apart: FF FB
        // alone is refused here, while FF FB 10 passes as three bytes.
        case 2: return (code[0] == 0xFB || code[0] == 0xFC || code[0] == 0xFD || code[0] == 0xFF) &&
                       !(code[0] == 0xFF && (code[1] == 0xFB || code[1] == 0xFE || code[1] == 0xFF));
        case 3: return code[0] == 0xFF && (code[1] == 0xFB || code[1] == 0xFE || code[1] == 0xFF);
        default: return false;
    }
}

TEST(CommandTable, CodesAreInTheirFamiliesUniqueAndNoneBeginsAnother) {
    std::set<std::string> names;
    std::set<Bytes> codes;
    for (const CommandSpec& spec : kCommandTable) {
        const Bytes code = CodeBytes(spec);
        EXPECT_TRUE(InFamily(code)) << spec.name;
        EXPECT_TRUE(names.insert(spec.name).second) << "twice: " << spec.name;
        EXPECT_TRUE(codes.insert(code).second) << "code twice: " << spec.name;
    }
    // Every ordered pair is tried, but only a shorter code against a longer one. The size test
    // also keeps std::equal within b, since it reads a.size() bytes from it. Codes of equal length
    // are covered by the set insertion above.
    for (const Bytes& a : codes)
        for (const Bytes& b : codes)
            if (a.size() < b.size()) {
                EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin())) << "a code begins another";
            }
}

// Bytes the arguments of a row take when every text and list is empty.
std::size_t EmptyArgumentBytes(const FieldList& args) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < args.size; ++i) {
        const FieldItem& item = args.items[i];
        auto bytes = [](FieldKind k) -> std::size_t {
            switch (k) {
                case FieldKind::U8: return 1;
                case FieldKind::U16: case FieldKind::Mask: return 2;
                case FieldKind::U32: case FieldKind::F32: return 4;
                case FieldKind::Date: return 16;
                case FieldKind::Str: return 1;
                case FieldKind::List: return 2;
            }
            return 0;
        };
        // The second kind counts only for items of width 2. Three pairs of U8 and F32 give 3 * (1
        // + 4) = 15 bytes, and an empty Str or List still adds its one or two bytes.
        size += item.count * (bytes(item.first) + (item.width == 2 ? bytes(item.second) : 0));
    }
    return size;
}

TEST(CommandTable, EveryRowSendsItsCodeAndFieldsAndAwaitsAReplyExactlyWhenItHasReplyFields) {
    std::size_t rows = 0, withReply = 0;
    testing::ForEachCommand([&]<CommandId Id>() {
        const CommandSpec& spec = SpecOf(Id);
        SCOPED_TRACE(spec.name);
        ++rows;
        RecordingLink link;
        testing::CommandCall<Id> call;
        // The sample reply is encoded for the mask the call holds, so the mask must be set before
        // the reply is built.
        call.SetMask(0xFFFF);
        GrowableCommandFrame reply;
        testing::EncodeSampleReply(spec, call.Mask(), reply);
        if (spec.reply.size > 0) link.QueueReply(Bytes(reply.Bytes().begin(), reply.Bytes().end()));
        call.Call(link);

        // A failed ASSERT leaves only this row's lambda. It must come before sent[0] is read, as
        // the size check below must come before std::equal walks the code's length.
        ASSERT_EQ(link.sent.size(), 1u);
        const Bytes& sent = link.sent[0].bytes;
        const Bytes code = CodeBytes(spec);
        ASSERT_GE(sent.size(), code.size());
        EXPECT_TRUE(std::equal(code.begin(), code.end(), sent.begin()));
        EXPECT_EQ(sent.size(), code.size() + EmptyArgumentBytes(spec.args));
        EXPECT_EQ(link.sent[0].replyExpected, spec.reply.size > 0);
        if (spec.maskReply) {
            EXPECT_EQ(spec.args.items[0].first, FieldKind::Mask);
        }
        // Rows without reply fields end here, having queued no reply. They still count in rows.
        if (spec.reply.size == 0) return;
        ++withReply;

        // Every location received a sample value (none of which is zero).
        const auto decoded = call.replies;
        EXPECT_FALSE(decoded == decltype(call.replies){});

        // Each shorter reply fails, names the command, and leaves every location as it was.
        for (std::size_t cut = 0; cut < reply.Size(); ++cut) {
            // The cuts run from an empty reply to one byte short of the full one, so a reply of 6
            // bytes makes 6 failing calls.
            link.QueueReply(Bytes(reply.Bytes().begin(), reply.Bytes().begin() + cut));
            // Cleared before each call so that the comparison after it reveals even a partial
            // write by a decoder that fails midway.
            call.replies = {};
            try {
                call.Call(link);
                ADD_FAILURE() << "a reply of " << cut << " bytes was taken";
            } catch (const CommandError& e) {
                EXPECT_EQ(e.Error(), kModuleErrorHResult);
                EXPECT_NE(std::string(e.Description()).find(spec.name), std::string::npos);
            }
            EXPECT_TRUE(call.replies == decltype(call.replies){}) << cut << " bytes";
        }
        // A longer reply is taken: its surplus is not read.
        link.QueueReply(Bytes(reply.Bytes().begin(), reply.Bytes().end()));
        // The extra byte goes onto the reply just queued. The locations are still empty from the
        // last cut, so equality with decoded proves that this call filled them again.
        link.replies.back().push_back(0xEE);
        call.Call(link);
        EXPECT_TRUE(call.replies == decoded);
    });
    // These totals guard against a walk that skips rows, or one where too few rows reach the
    // shortened replies to prove anything.
    EXPECT_EQ(rows, kCommandCount);
    EXPECT_GT(withReply, 100u);
}

}  // namespace
}  // namespace probedrive
