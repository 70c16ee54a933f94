// The desktop clipboard as the exports use it: a text put on it whole, replacing what it held.
//
// The platform layer holds only the interface and the one clipboard a process has; the host
// program installs a backend at start-up (a Qt program the QClipboard backend of
// ui/qt_clipboard.h, tests a fake). A process without a desktop installs none, and the users
// of the clipboard then fail as they do for a clipboard held by another program.
#pragma once

#include <memory>
#include <string_view>

namespace ui {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with `text` (UTF-16) as its only content; an empty text
    // leaves the clipboard empty. Called on any thread. False when the clipboard cannot be had
    // (held by another program: its content is then unchanged) or when it refuses the text (it
    // may then be left empty).
    virtual bool SetText(std::u16string_view text) = 0;
};

// The clipboard the host installed, or null.
std::shared_ptr<Clipboard> InstalledClipboard();
// Installs `clipboard` for the whole process (null removes it) and returns the previous one.
std::shared_ptr<Clipboard> InstallClipboard(std::shared_ptr<Clipboard> clipboard);

}  // namespace ui
