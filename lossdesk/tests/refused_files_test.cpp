// Files the program refuses, as the user meets them in the main window: the message box says in
// words why (the message table's text for the servers' own codes), never a bare code. The
// checks run without root's powers, so that an unreadable or read-only file is one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include "AppResultsShell.h"
#include "CAppContext.h"
#include "data/CAppResults.h"
#include "frmMain.h"
#include "lossdesk_test_support.h"
#include "program_fixture.h"
#include "shell_fixtures.h"
#include "testsupport/french_locale.h"
#include "testsupport/test_child.h"
#include "uitest/modal.h"

namespace {

using shelltest::WriteFile;

class RefusedFiles : public shelltest::ProgramTest {
protected:
    // What the message box shown during `call` said.
    static std::string MessageOf(const std::function<void()>& call) {
        std::string text;
        uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        });
        call();
        return text;
    }

    QByteArray Sample() const {
        QFile sample(QStringLiteral(LOSSDESK_SAMPLE_FILE));
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        return sample.readAll();
    }
};

QByteArray RandomBytes(int n) {
    std::mt19937 generator(20240611);
    QByteArray bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(generator());
    return bytes;
}

QByteArray PngPicture() {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// Under an English interface, and under French, which the program does not ship (its first
// language, English, is shown): the servers' texts in English, through the shipped dictionary, and
// the system's reasons in English too, though the system's own texts are French.
TEST_F(RefusedFiles, TheMessageSaysWhyInWords) {
    if (testsupport::RanRestUnprivileged()) return;
    programName = QStringLiteral("lossdesk");
    const QByteArray sample = Sample();
    const char* const readError = "Error while reading the file.";
    struct Case {
        const char* name;
        QByteArray bytes;
        QFile::Permissions permissions;
        const char* message;
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"truncated.olts", sample.left(sample.size() / 2), readable, "Invalid length of a compressed block."},
        {"empty.olts", QByteArray(), readable, readError},
        {"random.olts", RandomBytes(4096), readable, readError},
        {"text.olts", QByteArrayLiteral("<?xml version=\"1.0\"?>\n<cable id=\"C-17\"/>\n"), readable, readError},
        {"picture.olts", PngPicture(), readable, readError},
        // The component's code for any file it cannot open says the file is in use: the system's
        // reason is said instead.
        {"unreadable.olts", sample, QFile::WriteOwner, "There is no permission to read this file or to reach it."},
    };
    for (const char* locale : {"en_US.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(locale);
        m_env.Set("LANG", locale);
        // The system's own texts in its language, as a program's toolkit takes it at its start.
        std::optional<testsupport::FrenchLocale> french;
        if (std::string(locale).starts_with("fr")) { ASSERT_TRUE(french.emplace().InForce()); }
        Start();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = m_home.filePath(QString::fromLatin1(c.name));
            WriteFile(path, c.bytes);
            ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
            EXPECT_EQ(MessageOf([&] { window->ProcessOpenFile(path); }),
                      "The file '" + path.toStdString() + "' cannot be read.\r\n\r\n" + c.message);
            EXPECT_TRUE(context->WorkFile.isEmpty()) << "a new document instead";
        }
        // A legacy file is named too, with the reason it cannot be read.
        {
            const QString path = m_home.filePath(QStringLiteral("unreadable.dat"));
            WriteFile(path, RandomBytes(3000));
            ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
            EXPECT_EQ(MessageOf([&] { window->ProcessOpenFile(path); }),
                      "The file '" + path.toStdString() +
                          "' cannot be read.\r\n\r\nThere is no permission to read this file or to reach it.");
            EXPECT_TRUE(context->WorkFile.isEmpty());
        }

        // A save onto a file that has become read-only names it.
        const QString path = m_home.filePath(QStringLiteral("readonly.olts"));
        QFile::remove(path);
        WriteFile(path, sample);
        window->ProcessOpenFile(path);
        ASSERT_EQ(context->WorkFile, path);
        window->Document().AddPowerResults(QStringLiteral("added"));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
        EXPECT_EQ(MessageOf([&] { window->fbQmbButtons_OnSave(); }),
                  "The file '" + path.toStdString() +
                      "' cannot be written.\r\n\r\nThere is no permission to write this file or in its folder.");
        EXPECT_TRUE(context->WorkFileModified());
        EXPECT_EQ(shelltest::ReadFile(path), sample);
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        context->SetWorkFileModified(false);   // nothing to ask at the end
        TearDown();
    }
}
