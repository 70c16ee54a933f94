#include "ui/standard_icon.h"

#include <QHash>
#include <QObject>

namespace ui {
namespace {

// Lives as a child of its style, so a style that goes takes its icons with it.
class IconCache : public QObject {
public:
    using QObject::QObject;
    QHash<int, QIcon> icons;
};

}  // namespace

QIcon StandardIcon(const QStyle* style, QStyle::StandardPixmap which) {
    if (!style) return {};
    auto* owner = const_cast<QStyle*>(style);
    const QString name = QStringLiteral("olts_standard_icons");
    auto* cache = owner->findChild<IconCache*>(name, Qt::FindDirectChildrenOnly);
    if (!cache) {
        cache = new IconCache(owner);
        cache->setObjectName(name);
    }
    auto found = cache->icons.constFind(which);
    if (found == cache->icons.constEnd()) found = cache->icons.insert(which, style->standardIcon(which));
    return *found;
}

}  // namespace ui
