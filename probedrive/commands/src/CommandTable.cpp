/*
 * Walks a raw reply along the field list of its command's row to tell whether all the fields
 * arrived, without decoding them, and words the errors for short replies and overlong frames. One
 * cursor passes from ReplyIsWhole through SkipFields to Skip, which moves it only when the field
 * fits. Bytes left over after the last field are accepted.
 */
#include "probedrive_commands/CommandTable.h"

#include <algorithm>
#include <cstdio>

#include "probedrive_commands/CommandError.h"

namespace probedrive {

namespace {

// Moves the cursor past one field of the kind; false when the reply ends first.
bool Skip(FieldKind kind, ByteSpan reply, std::size_t& cursor) noexcept {
    // Cannot wrap below zero: the cursor starts at 0 and moves only by amounts already checked
    // against the bytes left.
    const std::size_t left = reply.size() - cursor;
    switch (kind) {
        case FieldKind::Str: {
            const auto rest = reply.subspan(cursor);
            const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
            if (nul == rest.end()) return false;
            cursor += static_cast<std::size_t>(nul - rest.begin()) + 1;
            return true;
        }
        case FieldKind::List: {
            if (left < 2) return false;
            const std::size_t count = reply[cursor] | static_cast<std::size_t>(reply[cursor + 1]) << 8;
            // The count covers the bytes after its own two, so 02 00 needs two more and moves the
            // cursor by 4.
            if (left - 2 < count) return false;
            cursor += 2 + count;
            return true;
        }
        default: {
            const std::size_t size = FixedFieldSize(kind);
            if (left < size) return false;
            cursor += size;
            return true;
        }
    }
}

bool SkipFields(const FieldList& fields, ByteSpan reply, std::size_t& cursor) noexcept {
    for (std::size_t i = 0; i < fields.size; ++i) {
        const FieldItem& item = fields.items[i];
        for (std::size_t n = 0; n < item.count; ++n) {
            if (!Skip(item.first, reply, cursor)) return false;
            if (item.width == 2 && !Skip(item.second, reply, cursor)) return false;
        }
    }
    return true;
}

}  // namespace

bool ReplyIsWhole(const CommandSpec& spec, std::uint16_t requestMask, ByteSpan reply) noexcept {
    std::size_t cursor = 0;
    if (!spec.maskReply) return SkipFields(spec.reply, reply, cursor);
    // The echoed mask is skipped without being compared; the groups to expect follow the bits of
    // the request.
    if (!Skip(FieldKind::U16, reply, cursor)) return false;
    for (int bit = 0; bit < 16; ++bit)
        if (((requestMask >> bit) & 1u) != 0 && !SkipFields(spec.reply, reply, cursor)) return false;
    return true;
}

void FormatCode(const CommandCode& code, char (&text)[9]) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* out = text;
    for (std::uint8_t i = 0; i < code.length && i < 3; ++i) {
        if (i > 0) *out++ = ' ';
        *out++ = kHex[code.bytes[i] >> 4];
        *out++ = kHex[code.bytes[i] & 0xF];
    }
    *out = '\0';
}

void ThrowShortReply(const CommandSpec& spec) {
    // Three code bytes such as FF FB A0 take eight characters and the closing 0 byte.
    char code[9];
    FormatCode(spec.code, code);
    char text[160];
    std::snprintf(text, sizeof text, "The reply to %s (%s) is shorter than its fields.", spec.name, code);
    throw CommandError(kModuleErrorHResult, text);
}

void ThrowFrameTooLong(const CommandSpec& spec) {
    char code[9];
    FormatCode(spec.code, code);
    char text[160];
    std::snprintf(text, sizeof text, "The arguments of %s (%s) do not fit in a command frame of 1000 bytes.",
                  spec.name, code);
    throw CommandError(E_INVALIDARG, text);
}

}  // namespace probedrive
