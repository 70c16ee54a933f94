// Clipboards for tests: one that records what it is given and holds it as the real one does,
// one held by another program (busy: refuses and keeps its content) and one that can be had
// but refuses the text (it is left empty), and the installation of one for a test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/clipboard.h"

namespace uitest {

class RecordingClipboard : public ui::Clipboard {
public:
    enum class Behaviour { Accepting, Busy, Refusing };
    explicit RecordingClipboard(Behaviour behaviour = Behaviour::Accepting, std::u16string content = {})
        : m_behaviour(behaviour), m_content(std::move(content)) {}

    bool SetText(std::u16string_view text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls;
        switch (m_behaviour) {
        case Behaviour::Busy: return false;
        case Behaviour::Refusing: m_content.clear(); return false;
        case Behaviour::Accepting: break;
        }
        m_content.assign(text);
        m_texts.emplace_back(text);
        return true;
    }
    std::u16string Content() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_content;
    }
    std::vector<std::u16string> Texts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    int Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    Behaviour m_behaviour;
    std::u16string m_content;
    std::vector<std::u16string> m_texts;
    int m_calls = 0;
};

// Installs a clipboard for the lifetime of the object; the previous one comes back after.
class ScopedClipboard {
public:
    explicit ScopedClipboard(std::shared_ptr<ui::Clipboard> clipboard)
        : m_previous(ui::InstallClipboard(std::move(clipboard))) {}
    ~ScopedClipboard() { ui::InstallClipboard(m_previous); }
    ScopedClipboard(const ScopedClipboard&) = delete;
    ScopedClipboard& operator=(const ScopedClipboard&) = delete;

private:
    std::shared_ptr<ui::Clipboard> m_previous;
};

}  // namespace uitest
