/*
 * Answers a text document's requests for pictures, style sheets and other resources from local
 * files, with a size limit passed to the file read. Load resolves the name against the base, looks
 * in m_loaded, and otherwise reads through ReadDocumentFile and stores the result, placeholder or
 * not.
 */
#include "ui/document_resources.h"

#include <QFile>
#include <QImage>
#include <QTextDocument>

#include <string>

#include "system/files.h"

namespace ui {
namespace {

QImage MissingPicture() {
    QImage picture(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
    if (picture.isNull()) {
        picture = QImage(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    return picture;
}

}  // namespace

int ReadDocumentFile(const QString& path, QByteArray& bytes, std::size_t maxBytes) {
    std::string data;
    // A non-zero error is returned as it came, and bytes keeps its former content.
    if (const int error = sys::ReadFile(QFile::encodeName(path).toStdString(), data, maxBytes)) return error;
    bytes = QByteArray::fromStdString(data);
    return 0;
}

std::optional<QVariant> DocumentResources::Load(int type, const QUrl& name, const QUrl& base) {
    const QString scheme = name.scheme().toLower();
    // No value means the request was not handled here; such URLs are not stored in m_loaded
    // either.
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data")) return std::nullopt;
    const QUrl url = name.isRelative() ? base.resolved(name) : name;
    // The type is part of the key because one URL gives a QImage, a QString or raw bytes depending
    // on it.
    const QString key = QString::number(type) + QLatin1Char(' ') + url.toString();
    if (const auto known = m_loaded.constFind(key); known != m_loaded.cend()) return *known;
    QVariant loaded;
    QByteArray bytes;
    if (url.isLocalFile() && ReadDocumentFile(url.toLocalFile(), bytes, m_maxBytes) == 0) {
        if (type == QTextDocument::ImageResource) {
            QImage image;
            if (image.loadFromData(bytes)) loaded = image;
        } else if (type == QTextDocument::StyleSheetResource) {
            loaded = QString::fromUtf8(bytes);
        } else {
            loaded = bytes;
        }
    }
    // Remote URLs, failed reads and undecodable pictures all end here. The substitute is stored
    // too, so the same request does not read the file again.
    if (!loaded.isValid())
        loaded = type == QTextDocument::ImageResource ? QVariant(MissingPicture()) : QVariant(QByteArray(""));
    m_loaded.insert(key, loaded);
    return loaded;
}

}  // namespace ui
