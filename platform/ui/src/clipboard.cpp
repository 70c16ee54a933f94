/*
 * Holds one clipboard object for the whole process, with a mutex guarding each read and
 * replacement.
 */
#include "ui/clipboard.h"

#include <mutex>

namespace ui {
namespace {

std::mutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;

}  // namespace

std::shared_ptr<Clipboard> InstalledClipboard() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_clipboard;
}

std::shared_ptr<Clipboard> InstallClipboard(std::shared_ptr<Clipboard> clipboard) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_clipboard.swap(clipboard);
    // After the swap the parameter holds the previous clipboard, possibly null.
    return clipboard;
}

}  // namespace ui
