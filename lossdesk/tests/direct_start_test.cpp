// Each program started directly (not through scripts/launch) where its servers are not
// registered: it says which registry it read, what is missing there and the command that
// registers the servers, on its standard error and in a box it waits at; that command, run as it
// is said, registers them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

#include "registry/registry.h"
#include "testsupport/scoped_env.h"

namespace {

// The environment of a program run with `registry` as its registry and folders of the test's own.
QProcessEnvironment Environment(const QString& registry, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLTS_REGISTRY_DIR"), registry);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("OLTS_EVENTLOG_FILE"), home + QStringLiteral("/events.log"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A command run to its end; gives its exit code and what it wrote on its standard error.
struct Ended {
    int code = -1;
    QString error;
};

Ended RunCommand(const QString& program, const QStringList& arguments, const QString& registry, const QString& home) {
    QProcess process;
    process.setProcessEnvironment(Environment(registry, home));
    process.start(program, arguments);
    // A hang guard: the command ends at once.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A program that cannot start: what it wrote on its standard error once it has written
// `lastWords`; then it must still be running, waiting at its box (which nothing can close on the
// offscreen platform), and it is ended.
QString SaidBeforeItsBox(const QString& program, const QString& registry, const QString& home, const QString& lastWords) {
    QProcess process;
    process.setProcessEnvironment(Environment(registry, home));
    process.setReadChannel(QProcess::StandardError);
    process.start(program, {});
    QString said;
    while (!said.contains(lastWords)) {
        // A hang guard: the program says it at once.
        if (!process.waitForReadyRead(120000)) {
            ADD_FAILURE() << program.toStdString() << " said only: " << said.toStdString();
            break;
        }
        said += QString::fromLocal8Bit(process.readAllStandardError());
    }
    EXPECT_EQ(process.state(), QProcess::Running) << "the program waits at its box";
    process.kill();
    process.waitForFinished();
    return said;
}

QStringList ShippedServers() {
    QFile list(QStringLiteral(LOSSDESK_BUILD_DIR "/servers.list"));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly));
    return QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// How many classes `registry` holds.
std::size_t RegisteredClasses(const QString& registry) {
    testsupport::ScopedEnv env;
    env.Set("OLTS_REGISTRY_DIR", registry.toStdString());
    reg::Key classes;
    std::vector<std::string> names;
    if (reg::Key::Open(reg::Root::ClassesRoot, "CLSID", classes) == reg::Ok) classes.SubKeyNames(names);
    return names.size();
}

}  // namespace

TEST(DirectStart, WithoutItsServersTheProgramSaysWhereItLookedAndHowToRegisterThem) {
    const QStringList servers = ShippedServers();
    ASSERT_GE(servers.size(), 5);
    const QString regsvr = QFileInfo(QStringLiteral(LOSSDESK_PROGRAM)).dir().filePath(QStringLiteral("regsvr"));
    const struct {
        const char* name;
        QString program;
    } programs[] = {
        {"lossdesk", QStringLiteral(LOSSDESK_PROGRAM)},
        {"cablecart", QStringLiteral(CABLECART_PROGRAM)},
    };
    const struct {
        const char* what;
        QStringList registered;   // what the registry holds before the start
        const char* missing;
    } rows[] = {
        {"an empty registry", {}, "no component server is registered in the registry "},
        {"only the event log registered", {servers.filter(QStringLiteral("libeventlog"))},
         "a component server it needs is not registered in the registry "},
    };
    for (const auto& program : programs) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(program.name) + ", " + row.what);
            const QTemporaryDir home;
            const QString registry = home.filePath(QStringLiteral("registry"));
            if (!row.registered.isEmpty()) {
                const Ended registering =
                    RunCommand(regsvr, QStringList{QStringLiteral("/s")} + row.registered, registry, home.path());
                ASSERT_EQ(registering.code, 0) << registering.error.toStdString();
            }
            const QString launch = QStringLiteral("scripts/launch ") + QLatin1String(program.name);
            const QString said = SaidBeforeItsBox(program.program, registry, home.path(),
                                                  launch + QStringLiteral(", which uses the build's own registry.\n"));
            EXPECT_TRUE(said.startsWith(QLatin1String(program.name) + QStringLiteral(": cannot start: ") +
                                        QLatin1String(row.missing) + registry + "."))
                << said.toStdString();
            // The command: regsvr beside the program with every shipping server the build lists.
            const QString intro = QStringLiteral("Register the servers there with:\n  ");
            const qsizetype from = said.indexOf(intro);
            ASSERT_GE(from, 0) << said.toStdString();
            const QString command = said.mid(from + intro.size()).section(QLatin1Char('\n'), 0, 0);
            EXPECT_EQ(command, regsvr + " /s " + servers.join(QLatin1Char(' ')));

            // Run as it is said, in the same environment, it registers them there.
            const Ended registering =
                RunCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, registry, home.path());
            EXPECT_EQ(registering.code, 0) << registering.error.toStdString();
            EXPECT_GE(RegisteredClasses(registry), 20u);
        }
    }
}
