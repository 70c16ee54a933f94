// The input of the fuzz targets that fuzz a body: a byte that chooses the file's form, the key and
// value counts for a version-2 header, then the body. The target wraps the body into a file whose
// header, lengths and CRCs hold, so that every input reaches the body's reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "file_layout.h"

namespace fuzzinput {

enum class Form : std::uint8_t { Stored = 0, Deflated = 1, VersionOne = 2 };
inline constexpr std::size_t kPrefix = 9;

// The file for an input; empty when the input is too short to say.
inline std::string FileOf(const std::uint8_t* data, std::size_t size) {
    if (size < kPrefix) return {};
    std::uint32_t keys = 0, values = 0;
    std::memcpy(&keys, data + 1, 4);
    std::memcpy(&values, data + 5, 4);
    const std::string_view body(reinterpret_cast<const char*>(data) + kPrefix, size - kPrefix);
    switch (static_cast<Form>(data[0] % 3)) {
    case Form::Stored: return filelayout::MakeFileV2(body, keys, values);
    case Form::Deflated: return filelayout::MakeFileV2(body, keys, values, 65536, true, 1);
    case Form::VersionOne: {
        filelayout::Envelope e;
        e.level = 1;
        return filelayout::MakeFile(std::string(body), e);
    }
    }
    return {};
}

// An input for a body (the seeds).
inline std::string InputOf(Form form, std::uint32_t keys, std::uint32_t values, std::string_view body) {
    std::string in(kPrefix, '\0');
    in[0] = static_cast<char>(form);
    std::memcpy(in.data() + 1, &keys, 4);
    std::memcpy(in.data() + 5, &values, 4);
    return in.append(body);
}

// The inputs (stored and deflated) that give back a version-2 file written with stored chunks.
inline std::vector<std::string> InputsOfFile(std::string_view file) {
    std::uint32_t keys = 0, values = 0;
    std::memcpy(&keys, file.data() + 32, 4);
    std::memcpy(&values, file.data() + 36, 4);
    const std::string body = filelayout::BodyOf(file);
    return {InputOf(Form::Stored, keys, values, body), InputOf(Form::Deflated, keys, values, body)};
}

}  // namespace fuzzinput
