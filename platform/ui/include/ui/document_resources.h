// What a rich-text document shows beside its text (its pictures, its style sheets) read through
// the platform's reader, never by Qt's own loader, which opens any name it is given: a FIFO
// among a document's pictures would hold the program for good, and another user's link in a
// shared folder would be followed. The report's document and the help viewer load through it.
//
//   QVariant loadResource(int type, const QUrl& name) override {
//       if (auto loaded = m_resources.Load(type, name, baseUrl())) return *loaded;
//       return QTextDocument::loadResource(type, name);   // qrc: and data: only
//   }
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstddef>
#include <optional>

namespace ui {

// Reads a file's bytes through sys::ReadFile: only a regular file of at most `maxBytes`, found
// without following another user's link in a shared folder; a FIFO, a device or a socket is
// refused (sys::kNotRegularFile) without being opened, so nothing waits. 0 or an errno value.
int ReadDocumentFile(const QString& path, QByteArray& bytes, std::size_t maxBytes);

class DocumentResources {
public:
    explicit DocumentResources(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    // The resource of kind `type` (a QTextDocument::ResourceType) named `name`, a relative name
    // resolved against `base`. A local file is read as ReadDocumentFile reads it, once; no other
    // address is read. What cannot be read is still an answer, so that Qt never goes on to load
    // the name itself: a picture shows as Qt's picture of a missing image, anything else is
    // empty. The program's own resources (qrc:) and data written into the address (data:) read
    // no file: nullopt, for Qt's own loader.
    std::optional<QVariant> Load(int type, const QUrl& name, const QUrl& base);

private:
    std::size_t m_maxBytes;
    QHash<QString, QVariant> m_loaded;   // by kind and address: each file read once
};

}  // namespace ui
