// The system's message texts for the standard codes: our stand-in for the system message
// table. Texts are the system's own (English), each ending with "\r\n" as the system gives
// them. A code the system has no text for gives the empty text; this includes codes whose
// number the system's table does not hold even though a component header names them (the
// connection-point codes 0x80040200 and 0x80040202), while 0x80040201 and 0x80040203 give
// the texts the system table holds under those numbers.

#include <cstdint>
#include <iterator>

#include "com/oleauto.h"

namespace {

struct Entry {
    std::uint32_t code;
    const char* text;
};

// Codes of the component runtime and automation.
constexpr Entry kHResults[] = {
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x8000000A, "The data necessary to complete this operation is not yet available."},
    {0x80010105, "The server threw an exception."},
    {0x80010106, "Cannot change thread mode after it is set."},
    {0x80010108, "The object invoked has disconnected from its clients."},
    {0x8001010E, "The application called an interface that was marshalled for a different thread."},
    {0x80020001, "Unknown interface."},
    {0x80020003, "Member not found."},
    {0x80020004, "Parameter not found."},
    {0x80020005, "Type mismatch."},
    {0x80020006, "Unknown name."},
    {0x80020007, "No named arguments."},
    {0x80020008, "Bad variable type."},
    {0x80020009, "Exception occurred."},
    {0x8002000A, "Out of present range."},
    {0x8002000B, "Invalid index."},
    {0x8002000C, "Unknown language."},
    {0x8002000D, "Memory is locked."},
    {0x8002000E, "Invalid number of parameters."},
    {0x8002000F, "Parameter not optional."},
    {0x8002801D, "Library not registered."},
    {0x8002802B, "Element not found."},
    {0x80030005, "Access Denied."},   // STG_E_ACCESSDENIED
    {0x8003001D, "A disk error occurred during a write operation."},         // STG_E_WRITEFAULT
    {0x80030070, "There is insufficient disk space to complete operation."},  // STG_E_MEDIUMFULL
    {0x80040110, "Class does not support aggregation (or class object is remote)"},
    {0x80040111, "ClassFactory cannot supply requested class"},
    {0x80040150, "Could not read key from registry"},
    {0x80040151, "Could not write key to registry"},
    {0x80040152, "Could not find the key in the registry"},
    {0x80040154, "Class not registered"},
    {0x80040201, "An event was unable to invoke any of the subscribers"},
    {0x80040203, "A syntax error occurred trying to evaluate a query string"},
    {0x800401F0, "CoInitialize has not been called."},
    {0x800401F3, "Invalid class string"},
    {0x800401F5, "Application not found"},
    {0x800401F8, "DLL for class not found"},
    {0x800401F9, "Error in the DLL"},
    {0x800401FD, "Object is not connected to server"},
};

// System error codes; the same texts answer their HRESULT form (facility 7).
constexpr Entry kWin32[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough storage is available to complete this operation."},
    {19, "The media is write protected."},
    {29, "The system cannot write to the specified device."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
};

const char* Find(const Entry* first, const Entry* last, std::uint32_t code) {
    for (; first != last; ++first)
        if (first->code == code) return first->text;
    return nullptr;
}

}  // namespace

namespace com {

std::string SystemMessageText(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    const char* text = Find(std::begin(kHResults), std::end(kHResults), code);
    if (!text && code <= 0xFFFF) text = Find(std::begin(kWin32), std::end(kWin32), code);
    if (!text && (code & 0xFFFF0000u) == 0x80070000u && (code & 0xFFFF) != 0)
        text = Find(std::begin(kWin32), std::end(kWin32), code & 0xFFFF);
    return text ? std::string(text) + "\r\n" : std::string();
}

}  // namespace com
