// CHelpSupport: finds a program's help file, the one written for the user's language first, and
// opens it at a topic. Both programs use it.
//
// The file is looked for in three folders, in this order: the help path; the suite's shared
// help folder (the installed share folder, where the platform keeps help files); the program's
// own folder. In each, three names are tried: "<base> (<language>-<country>).<ext>",
// "<base> (<language>).<ext>" and "<base>.<ext>", with the lower-case ISO names of LanguageID.
// The first file found fixes both the help path (its folder) and the file name; when none is
// found the name is "<base>.<ext>" and the path stays.
//
// An HTML help file ("html" or "htm") opens in the program's help viewer at the topic's anchor
// (a numeric topic, or none, is the anchor of that number; a text topic is the anchor of that
// text); any other file is handed to the desktop (QDesktopServices), never to a shell.
#pragma once

#include <QString>
#include <QVariant>

class QWidget;

class CHelpSupport {
public:
    // The folders searched after the help path.
    struct Folders {
        QString shared;    // the suite's shared help folder
        QString program;   // the program's own folder
    };
    // The running program's folders; the help path starts as "<program folder>/Help/".
    CHelpSupport();
    explicit CHelpSupport(Folders folders);
    // Closes the help viewers.
    ~CHelpSupport();
    CHelpSupport(const CHelpSupport&) = delete;
    CHelpSupport& operator=(const CHelpSupport&) = delete;

    QString HelpFileExtension;
    int LanguageID = 0;

    QString HelpPath() const { return m_path; }
    // Stores the folder, with "/" added when the text has at least 3 characters and does not end
    // in a separator.
    void SetHelpPath(const QString& path);
    QString HelpBaseFileName() const { return m_baseName; }
    // Stores the base name and forgets the file found before.
    void SetHelpBaseFileName(const QString& name);

    // The file name (no folder), looked for on first reading.
    QString HelpFileName();
    QString HelpFileNameWithPath();
    bool HelpFileExists();

    // Opens the help at `topic` (see above); nothing when the file does not exist.
    void ShowHelp(QWidget* owner, const QVariant& topic);
    // Closes every help viewer of the program.
    void CloseAll();

private:
    bool LookIn(const QString& folder);

    Folders m_folders;
    QString m_path;
    QString m_baseName;
    QString m_resolved;
};
