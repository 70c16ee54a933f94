// XAbout: the content of the about window: the application's title and version, the maker's
// address and copyright, how to reach technical support (telephone, fax, and an e-mail and a web
// address that open as links), a help button, and, when the program works with an instrument,
// the module's identity. The contact data can be replaced machine-wide by the text values of
// HKEY_LOCAL_MACHINE\SOFTWARE\QUORVEL\Shell ("Address1", "City", "Province", "PostalCode",
// "TollFree", "Phone", "Fax", "MailSupport", "WebSupport"); an empty or missing value keeps
// the built-in one.
//
// Links are built as URLs, never as a command: the mail link is "mailto:" with the address as
// its path and the subject as a percent-encoded query item, refused unless the address holds
// exactly one "@" and no blank, control character, "?", "&" or "#"; the web link is "http://"
// with the address, refused unless its host parses and it carries no user name. They are handed
// to the desktop (QDesktopServices).
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <optional>

#include "PropertyBag.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class XAbout : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "XAbout")
public:
    // Design size in twips.
    static constexpr int kWidthTwips = 9930, kHeightTwips = 7500;

    // As made for a host without stored values.
    explicit XAbout(QWidget* parent = nullptr);

    bool OpenMailLink(QWidget* owner, const QString& subject);
    bool OpenWebLink(QWidget* owner);
    void UpdateInfoFields();

    QString CaptionHelp() const;
    void SetCaptionHelp(const QString& caption);
    QString AppTitle() const { return m_appTitle; }
    void SetAppTitle(const QString& title);
    QString Copyright() const;
    // Stores the text; a label font above 10 points becomes 10 points; the first "?" becomes
    // "(c)" (a copyright sign lost to a code page).
    void SetCopyright(const QString& text);
    bool ModuleInfoVisible() const { return m_moduleInfoVisible; }
    void SetModuleInfoVisible(bool visible);
    QString InfoName() const { return m_infoName; }
    void SetInfoName(const QString& s);
    QString InfoSerial() const { return m_infoSerial; }
    void SetInfoSerial(const QString& s);
    QString InfoFirmware() const { return m_infoFirmware; }
    void SetInfoFirmware(const QString& s);
    QFont Font() const { return font(); }
    void SetFont(const QFont& f);
    Q_INVOKABLE QList<QObject*> XControls() const;

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The links' URLs; nothing when the address is refused.
    static std::optional<QUrl> MailUrl(const QString& address, const QString& subject);
    static std::optional<QUrl> WebUrl(const QString& address);
    // The built-in copyright notice ("%1%" stands for the year).
    static QString DefaultCopyright();

    // The controls, for the window and the tests.
    QLabel* AboutLabel(int index) const { return m_lblAbout[static_cast<std::size_t>(index)]; }
    QLabel* TechSupportLabel(int index) const { return m_lblTechSupport[static_cast<std::size_t>(index)]; }
    QLabel* InetSupportLabel(int index) const { return m_lblInetSupport[static_cast<std::size_t>(index)]; }
    QGroupBox* SoftwareFrame() const { return m_software; }
    QGroupBox* ModuleFrame() const { return m_module; }
    QLineEdit* SoftwareInfo() const { return m_txtSoftware; }
    QLineEdit* ModuleInfo(int index) const { return m_txtModule[static_cast<std::size_t>(index)]; }
    QPushButton* HelpButton() const { return m_cmdHelp; }

    // Design places of the two right-hand frames, in twips.
    static constexpr int kSoftwareTop = 3345, kSoftwareHeight = 4050, kModuleTop = 4815, kModuleHeight = 2580,
                         kFrameGap = 90;

signals:
    void PropertyChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed(const char* key) { emit PropertyChanged(QString::fromLatin1(key)); }
    void ShowVersion();

    QString m_appTitle;
    bool m_moduleInfoVisible = true;
    QString m_infoName, m_infoSerial, m_infoFirmware;
    std::array<QLabel*, 6> m_lblAbout{};
    std::array<QLabel*, 6> m_lblTechSupport{};
    std::array<QLabel*, 6> m_imgTechSupport{};
    std::array<QLabel*, 2> m_lblInetSupport{};
    QGroupBox* m_contact;
    QGroupBox* m_software;
    QGroupBox* m_module;
    QLineEdit* m_txtSoftware;
    std::array<QLineEdit*, 3> m_txtModule{};
    std::array<QLabel*, 4> m_lblModuleInfo{};
    QLabel* m_lblSoftwareInfo;
    QPushButton* m_cmdHelp;
    QWidget* m_header;
};
