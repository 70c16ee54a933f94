/*
 * Puts together the start-failure text from the state it finds when called. The registry decides
 * the first sentence, and the server list beside the bin folder completes the regsvr command. It
 * only reads: the user runs the command.
 */
#include "common/Unregistered.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <string>
#include <vector>

#include "registry/registry.h"
#include "system/files.h"

namespace {

// The shipping servers' libraries as the build lists them beside the program's bin folder
// (servers.list, one path a line); empty when there is no such list.
QStringList ShippedServers(const QString& programFolder) {
    std::string text;
    // The ".." is removed from the text of the path, without following links:
    // "/b/bin/../servers.list" is read as "/b/servers.list".
    const QString list = QDir(programFolder).filePath(QStringLiteral("../servers.list"));
    if (sys::ReadFile(QFile::encodeName(QDir::cleanPath(list)).toStdString(), text, 1 << 20) != 0) return {};
    QStringList servers;
    for (const QString& line : QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) servers << line.trimmed();
    return servers;
}

// A path as a shell word: quoted unless it is made of characters no shell reads otherwise.
QString ShellWord(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+-]+$"));
    if (plain.match(text).hasMatch()) return text;
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes ''.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

}  // namespace

QString UnregisteredText(const QString& program, const QString& programFolder) {
    const QString registry = QString::fromStdString(reg::RegistryFolder());
    reg::Key classes;
    std::vector<std::string> registered;
    // A CLSID key that cannot be opened leaves the list empty, and so counts as no server
    // registered.
    if (reg::Key::Open(reg::Root::ClassesRoot, "CLSID", classes) == reg::Ok) classes.SubKeyNames(registered);
    QString text = (registered.empty() ? QStringLiteral("no component server is registered in the registry %1.\n")
                                       : QStringLiteral("a component server it needs is not registered in the registry %1.\n"))
                       .arg(registry);
    text += QStringLiteral("(The program reads the registry in $OLTS_REGISTRY_DIR when it is set, else in "
                           "$XDG_CONFIG_HOME/olts/registry, else in ~/.config/olts/registry.)\n");
    QStringList command{ShellWord(QDir(programFolder).filePath(QStringLiteral("regsvr"))), QStringLiteral("/s")};
    const QStringList servers = ShippedServers(programFolder);
    for (const QString& server : servers) command << ShellWord(server);
    // Without a list the command ends in a placeholder for the user to fill in, added unquoted as
    // it is no path.
    if (servers.isEmpty()) command << QStringLiteral("<the library of each server>");
    text += QStringLiteral("Register the servers there with:\n  ") + command.join(QLatin1Char(' ')) + QLatin1Char('\n');
    text += QStringLiteral("or start the program through scripts/launch %1, which uses the build's own registry.").arg(program);
    return text;
}
