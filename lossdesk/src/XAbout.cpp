#include "XAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "CAppContext.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "ModRegistry.h"
#include "ui/ole_color.h"
#include "ui/screen_pointer.h"
#include "ui/standard_icon.h"

namespace {

using ui::TwipsToPixels;

// The maker's contact data as built in; the registry may replace them.
const QString kCompany = QStringLiteral("QUORVEL Inc.");
const QString kStreet = QStringLiteral("2500 Boulevard de l'Exemple");
const QString kTown = QStringLiteral("Québec");
const QString kProvince = QStringLiteral("QC");
const QString kPostalCode = QStringLiteral("G1V 0A1");
const QString kCountry = QStringLiteral("Canada");
const QString kTollFreeRegion = QStringLiteral("North America (toll free):");
const QString kTollFree = QStringLiteral("1-800-555-0142");
const QString kPhone = QStringLiteral("+1 418 555-0142");
const QString kFax = QStringLiteral("+1 418 555-0143");
const QString kMail = QStringLiteral("support@quorvel.example");
const QString kWeb = QStringLiteral("www.quorvel.example/support");

const QString kRegistryRoot = QStringLiteral("HKLM");
const QString kRegistryKey = QStringLiteral("SOFTWARE\\QUORVEL\\Shell");

// A label at a design place (twips), inside `parent`.
QLabel* Label(QWidget* parent, const QString& name, int index, const QString& text, int x, int y, int w, int h) {
    // The parent owns the label. Labels of a group share one object name and are told apart by
    // their "Index" property.
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setProperty("Index", index);
    l->setGeometry(TwipsToPixels(x), TwipsToPixels(y), TwipsToPixels(w), TwipsToPixels(h));
    return l;
}

// The height is fixed at 330 twips. Being read-only, the box still lets the user select and copy
// its text.
QLineEdit* ReadOnlyBox(QWidget* parent, const QString& name, int index, int x, int y, int w) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setProperty("Index", index);
    t->setReadOnly(true);
    t->setGeometry(TwipsToPixels(x), TwipsToPixels(y), TwipsToPixels(w), TwipsToPixels(330));
    return t;
}

// Widgets inside the frame are placed from the frame's own corner, not from the panel's.
QGroupBox* Frame(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    f->setGeometry(TwipsToPixels(x), TwipsToPixels(y), TwipsToPixels(w), TwipsToPixels(h));
    return f;
}

// The header's picture: the maker's name on its colour band.
QPixmap HeaderPicture(const QSize& size) {
    QPixmap p(size);
    QPainter painter(&p);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(0, 40, 100));
    band.setColorAt(1, QColor(0, 110, 180));
    // The band must cover the whole pixmap, whose content is undefined until it is painted.
    painter.fillRect(p.rect(), band);
    QFont f(QStringLiteral("DejaVu Sans"), 24, QFont::Bold);
    f.setLetterSpacing(QFont::PercentageSpacing, 115);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(p.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("QUORVEL"));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    painter.drawText(p.rect().adjusted(0, 0, -16, -8), Qt::AlignBottom | Qt::AlignRight,
                     QStringLiteral("Fibre-optic test solutions"));
    return p;
}

// A registry value of the contact data, when it is there and not empty.
QString Contact(const QString& name, const QString& builtIn) {
    QVariant value;
    // The built-in text is both the default passed in and the fallback below, so neither a failed
    // read nor an empty registry value can blank a line.
    const long status = ModRegistry::ReadSetting(kRegistryRoot, kRegistryKey, name, QStringLiteral("S"), builtIn, value);
    const QString text = value.toString();
    return status == 0 && !text.isEmpty() ? text : builtIn;
}

// Asks for exactly one "@" with text on both sides, and refuses "?", "&" and "#": in a mailto link
// these start or divide the query or start a fragment, so they would end the address early.
bool AddressIsSafe(const QString& address) {
    if (address.count(QLatin1Char('@')) != 1 || address.startsWith(QLatin1Char('@')) || address.endsWith(QLatin1Char('@')))
        return false;
    // Codes up to 0x20 are the control characters and the space; the category test adds the
    // control characters above 0x7F.
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
            c == QLatin1Char('?') || c == QLatin1Char('&') || c == QLatin1Char('#'))
            return false;
    return true;
}

}  // namespace

QString XAbout::DefaultCopyright() { return QStringLiteral("Copyright \u00A9 %1% QUORVEL Inc. All rights reserved."); }

XAbout::XAbout(QWidget* parent) : QWidget(parent) {
    resize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("panHeader"));
    // Set before the picture is made: the image label and the pixmap both take their size from the
    // header.
    m_header->setGeometry(0, 0, TwipsToPixels(kWidthTwips), TwipsToPixels(1155));
    auto* image = new QLabel(m_header);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(m_header->rect());
    image->setPixmap(HeaderPicture(m_header->size()));

    m_lblAbout[5] = Label(this, QStringLiteral("lblAbout"), 5, QStringLiteral("Application Name"), 240, 1260, 9450, 450);
    // Starting from the label's own font keeps its family; only size and weight change.
    QFont title = m_lblAbout[5]->font();
    title.setPointSizeF(14);
    title.setBold(true);
    m_lblAbout[5]->setFont(title);
    m_lblAbout[1] = Label(this, QStringLiteral("lblAbout"), 1, kCompany, 240, 1770, 6000, 255);
    m_lblAbout[2] = Label(this, QStringLiteral("lblAbout"), 2, kStreet, 240, 2025, 6000, 255);
    // Left empty here; the last line of the constructor composes it from town, province and postal
    // code.
    m_lblAbout[3] = Label(this, QStringLiteral("lblAbout"), 3, QString(), 240, 2280, 6000, 255);
    m_lblAbout[4] = Label(this, QStringLiteral("lblAbout"), 4, kCountry, 240, 2535, 6000, 255);
    m_lblAbout[0] = Label(this, QStringLiteral("lblAbout"), 0, QString(), 240, 2880, 9450, 285);

    m_contact = Frame(this, QStringLiteral("fraContact"), QStringLiteral("Contact QUORVEL"), 120, 3345, 4680, 4050);
    // The texts come in pairs, a heading at each even index and its number at the odd one after
    // it. UpdateInfoFields replaces only the odd ones.
    const QString captions[6] = {kTollFreeRegion, kTollFree, QStringLiteral("International:"), kPhone,
                                 QStringLiteral("Fax:"), kFax};
    for (int i = 0; i < 6; ++i) {
        // Two labels share a row, the number 255 twips below its heading: index 3 is in row 1, at
        // 360 + 720 + 255 = 1335.
        const int row = i / 2;
        m_lblTechSupport[i] = Label(m_contact, QStringLiteral("lblTechSupport"), i, captions[i], 600,
                                    360 + row * 720 + (i % 2) * 255, 3900, 255);
    }
    for (int i = 0; i < 2; ++i) {
        m_lblInetSupport[i] = Label(m_contact, QStringLiteral("lblInetSupport"), i, i == 0 ? kMail : kWeb, 600,
                                    2640 + i * 480, 3900, 285);
        QFont link = m_lblInetSupport[i]->font();
        link.setUnderline(true);
        m_lblInetSupport[i]->setFont(link);
        QPalette p = m_lblInetSupport[i]->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 192));
        m_lblInetSupport[i]->setPalette(p);
        m_lblInetSupport[i]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no click signal, so the panel watches the label's events itself.
        m_lblInetSupport[i]->installEventFilter(this);
    }
    // One small icon beside each entry: the three telephone lines, the mail and the web address.
    const QStyle::StandardPixmap icons[6] = {QStyle::SP_DialogHelpButton, QStyle::SP_DialogHelpButton,
                                             QStyle::SP_DialogHelpButton, QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_DirHomeIcon,      QStyle::SP_MessageBoxInformation};
    // These repeat the tops of the entries placed above: 360 + row * 720 for the telephone lines,
    // 2640 + i * 480 for mail and web. A moved entry needs its icon moved too.
    const int iconRows[6] = {360, 1080, 1800, 2640, 3120, 0};
    for (int i = 0; i < 6; ++i) {
        m_imgTechSupport[i] = new QLabel(m_contact);
        m_imgTechSupport[i]->setObjectName(QStringLiteral("imgTechSupport"));
        m_imgTechSupport[i]->setProperty("Index", i);
        m_imgTechSupport[i]->setGeometry(TwipsToPixels(180), TwipsToPixels(iconRows[i]), 16, 16);
        m_imgTechSupport[i]->setPixmap(ui::StandardIcon(style(), icons[i]).pixmap(16, 16));
    }
    m_imgTechSupport[5]->hide();   // the design's sixth icon has no entry of its own

    m_software = Frame(this, QStringLiteral("frmSoftwareInfo"), QStringLiteral("Software Information"), 4950,
                       kSoftwareTop, 4860, kSoftwareHeight);
    m_lblSoftwareInfo = Label(m_software, QStringLiteral("lblSoftwareInfo"), 0, QStringLiteral("Version:"), 240, 360, 2400, 255);
    m_txtSoftware = ReadOnlyBox(m_software, QStringLiteral("txtSoftwareInfo"), 0, 240, 615, 2400);
    m_cmdHelp = new QPushButton(QStringLiteral("User Guide"), m_software);
    m_cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    m_cmdHelp->setGeometry(TwipsToPixels(2880), TwipsToPixels(555), TwipsToPixels(1740), TwipsToPixels(450));
    m_cmdHelp->setIcon(ui::StandardIcon(style(), QStyle::SP_DialogHelpButton));
    // Without a context the button does nothing. Exceptions stop here because they must not pass
    // through Qt's signal and event code.
    connect(m_cmdHelp, &QPushButton::clicked, this, [] {
        try {
            if (CAppContext* context = GlobalContext()) context->ShowApplicationHelp(qint16(1000));
        } catch (...) {
        }
    });

    m_module = Frame(this, QStringLiteral("fraModuleInformation"), QStringLiteral("Module Information"), 4950, kModuleTop,
                     4860, kModuleHeight);
    const QString moduleCaptions[3] = {QStringLiteral("Module Identification:"), QStringLiteral("Serial Number:"),
                                       QStringLiteral("Firmware Version:")};
    // Captions have the indexes 1 to 3 and boxes 0 to 2, so box i belongs to caption i + 1, which
    // stands 255 twips above it.
    for (int i = 0; i < 3; ++i) {
        m_lblModuleInfo[i + 1] = Label(m_module, QStringLiteral("lblModuleInfo"), i + 1, moduleCaptions[i], 240,
                                       330 + i * 720, 4380, 255);
        m_txtModule[i] = ReadOnlyBox(m_module, QStringLiteral("txtModuleInfo"), i, 240, 585 + i * 720, 4380);
    }

    // What every new panel does before its stored values are read.
    m_cmdHelp->setVisible(!ModGlobal::Texts().HelpFile.isEmpty());
    ShowVersion();
    // A host without stored values.
    m_appTitle = ModGlobal::Texts().ProgramTitle;
    // Members and labels are set directly and not through the setters, so building the panel
    // reports no change to the host.
    m_lblAbout[5]->setText(m_appTitle);
    m_moduleInfoVisible = true;
    m_lblAbout[0]->setText(DefaultCopyright());
    // UpdateInfoFields composes this line in the same form; the two must be changed together.
    m_lblAbout[3]->setText(kTown + QStringLiteral(" (") + kProvince + QStringLiteral(")  ") + kPostalCode);
}

// The version comes from the build's macros. It is not a stored property, so no host value can
// replace it.
void XAbout::ShowVersion() {
    m_txtSoftware->setText(QStringLiteral("%1.%2.%3").arg(LOSSDESK_VERSION_MAJOR).arg(LOSSDESK_VERSION_MINOR).arg(LOSSDESK_VERSION_PATCH));
}

std::optional<QUrl> XAbout::MailUrl(const QString& address, const QString& subject) {
    // No link is made from a refused address, and the caller then opens nothing.
    if (!AddressIsSafe(address)) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode takes the address literally: a "%" in it is encoded instead of being read as
    // the start of an escape.
    url.setPath(address, QUrl::DecodedMode);
    // The subject is encoded before it joins the query, since a bare "&" or "#" would cut it
    // short: "A & B" becomes "A%20%26%20B".
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// The address is expected without a scheme. The prefix is put in front of whatever the label
// holds, so the text cannot choose another scheme.
std::optional<QUrl> XAbout::WebUrl(const QString& address) {
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) return std::nullopt;
    const QUrl url(QStringLiteral("http://") + address, QUrl::StrictMode);
    // User information is refused because in "a@b" the host is b, while the text seems to begin
    // with a.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return url;
}

// True means that a link could be made from the label's text, not that a mail program opened.
bool XAbout::OpenMailLink(QWidget* /*owner*/, const QString& subject) {
    ui::SetScreenMousePointer(ui::kPointerHourglass);
    const std::optional<QUrl> url = MailUrl(m_lblInetSupport[0]->text(), subject);
    if (url) QDesktopServices::openUrl(*url);   // what the desktop answers is not examined
    // Reached with or without a link, so a refused address does not leave the hourglass on.
    ui::SetScreenMousePointer(ui::kPointerDefault);
    return url.has_value();
}

// Works as OpenMailLink does: the label's current text is checked first, and the result tells only
// whether a link was made.
bool XAbout::OpenWebLink(QWidget* /*owner*/) {
    ui::SetScreenMousePointer(ui::kPointerHourglass);
    const std::optional<QUrl> url = WebUrl(m_lblInetSupport[1]->text());
    if (url) QDesktopServices::openUrl(*url);
    ui::SetScreenMousePointer(ui::kPointerDefault);
    return url.has_value();
}

// Reacts to the release of any mouse button. Returning true keeps the event from the label;
// everything else goes on to the base class.
bool XAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_lblInetSupport[0]) {
            OpenMailLink(window(), QStringLiteral("I need help about ") + ModGlobal::Texts().ProgramTitle);
            return true;
        }
        if (watched == m_lblInetSupport[1]) {
            OpenWebLink(window());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void XAbout::UpdateInfoFields() {
    // The label's current text is the fallback, so a repeated call keeps what an earlier one found
    // even if the registry value has gone since.
    m_lblAbout[2]->setText(Contact(QStringLiteral("Address1"), m_lblAbout[2]->text()));
    // Town, province and postal code share one label and cannot be read back singly, so these
    // three fall back to the built-in texts.
    const QString town = Contact(QStringLiteral("City"), kTown);
    const QString province = Contact(QStringLiteral("Province"), kProvince);
    const QString postal = Contact(QStringLiteral("PostalCode"), kPostalCode);
    m_lblAbout[3]->setText(town + QStringLiteral(" (") + province + QStringLiteral(")  ") + postal);
    m_lblTechSupport[1]->setText(Contact(QStringLiteral("TollFree"), m_lblTechSupport[1]->text()));
    m_lblTechSupport[3]->setText(Contact(QStringLiteral("Phone"), m_lblTechSupport[3]->text()));
    m_lblTechSupport[5]->setText(Contact(QStringLiteral("Fax"), m_lblTechSupport[5]->text()));
    m_lblInetSupport[0]->setText(Contact(QStringLiteral("MailSupport"), m_lblInetSupport[0]->text()));
    m_lblInetSupport[1]->setText(Contact(QStringLiteral("WebSupport"), m_lblInetSupport[1]->text()));

    const CAppContext* context = GlobalContext();
    // A missing context counts as offline.
    const bool offline = !context || context->Offline;
    if (!offline) {
        const int top = m_software->y();
        // Makes the software frame end one gap above the module frame. The twips are converted one
        // by one, as in the placing of the frames, so that rounding gives the same pixels.
        m_software->setFixedHeight(TwipsToPixels(kModuleTop) - TwipsToPixels(kFrameGap) - top);
    }
    // Follows the connection alone and leaves m_moduleInfoVisible as it is, so WriteProperties
    // still stores the value the host chose.
    m_module->setVisible(!offline);
}

QString XAbout::CaptionHelp() const { return m_cmdHelp->text(); }

// The button's text is the only place where the caption is kept.
void XAbout::SetCaptionHelp(const QString& caption) {
    m_cmdHelp->setText(caption);
    Changed("CaptionHelp");
}

// The title is kept in the member as well as in the label; WriteProperties stores the member, so
// both must change together.
void XAbout::SetAppTitle(const QString& title) {
    m_appTitle = title;
    m_lblAbout[5]->setText(title);
    Changed("AppTitle");
}

QString XAbout::Copyright() const { return m_lblAbout[0]->text(); }

void XAbout::SetCopyright(const QString& text) {
    QLabel* label = m_lblAbout[0];
    label->setText(text);
    QFont f = label->font();
    // Caps the size at 10 points. A font sized in pixels reports -1 here and is left alone.
    if (f.pointSizeF() > 10) {
        f.setPointSizeF(10);
        label->setFont(f);
    }
    // Only the first "?" is replaced: "? Name?" becomes "(c) Name?".
    const qsizetype q = label->text().indexOf(QLatin1Char('?'));
    if (q >= 0) label->setText(label->text().replace(q, 1, QStringLiteral("(c)")));
    Changed("Copyright");
}

// Shows or hides the frame at once, but a later UpdateInfoFields sets the visibility again from
// the connection.
void XAbout::SetModuleInfoVisible(bool visible) {
    m_moduleInfoVisible = visible;
    m_module->setVisible(visible);
    Changed("ModuleInfoVisible");
}

// In this and the next two setters the member is what gets stored and the box only shows it. The
// name given to Changed is the property's key in the bag.
void XAbout::SetInfoName(const QString& s) {
    m_infoName = s;
    m_txtModule[0]->setText(s);
    Changed("MIName");
}

void XAbout::SetInfoSerial(const QString& s) {
    m_infoSerial = s;
    m_txtModule[1]->setText(s);
    Changed("MISerial");
}

void XAbout::SetInfoFirmware(const QString& s) {
    m_infoFirmware = s;
    m_txtModule[2]->setText(s);
    Changed("MIFirmware");
}

// Child widgets take the new font over except for attributes they set themselves, so the title
// keeps its 14 points and bold. The button is given the font explicitly.
void XAbout::SetFont(const QFont& f) {
    setFont(f);
    m_cmdHelp->setFont(f);
    Changed("Font");
}

// The search is recursive, so widgets inside the header and the frames are listed too. They stay
// owned by the panel.
QList<QObject*> XAbout::XControls() const {
    QList<QObject*> controls;
    for (QWidget* w : findChildren<QWidget*>()) controls << w;
    return controls;
}

// Sets members and widgets without calling Changed, since loading is not an edit. The defaults
// must match those in WriteProperties: a value equal to its default is not stored, and its missing
// key must give the same value back.
void XAbout::ReadProperties(const PropertyBag& bag) {
    m_appTitle = bag.Read(QStringLiteral("AppTitle"), ModGlobal::Texts().ProgramTitle).toString();
    m_lblAbout[0]->setText(bag.Read(QStringLiteral("Copyright"), DefaultCopyright()).toString());
    m_moduleInfoVisible = bag.Read(QStringLiteral("ModuleInfoVisible"), true).toBool();
    m_infoName = bag.Read(QStringLiteral("MIName"), QString()).toString();
    m_infoSerial = bag.Read(QStringLiteral("MISerial"), QString()).toString();
    m_infoFirmware = bag.Read(QStringLiteral("MIFirmware"), QString()).toString();
    m_cmdHelp->setText(bag.Read(QStringLiteral("CaptionHelp"), QStringLiteral("User Guide")).toString());
    // The default is the font in use, so a bag without this key changes nothing.
    const QFont f = bag.Read(QStringLiteral("Font"), QVariant::fromValue(font())).value<QFont>();
    setFont(f);
    m_cmdHelp->setFont(f);
    m_lblAbout[5]->setText(m_appTitle);
    ShowVersion();
    // The stored choice applies until UpdateInfoFields decides by the connection.
    m_module->setVisible(m_moduleInfoVisible);
    m_txtModule[0]->setText(m_infoName);
    m_txtModule[1]->setText(m_infoSerial);
    m_txtModule[2]->setText(m_infoFirmware);
}

// Address and contact texts are not stored: they come from the built-in data or the registry.
void XAbout::WriteProperties(PropertyBag& bag) const {
    bag.Write(QStringLiteral("AppTitle"), m_appTitle, ModGlobal::Texts().ProgramTitle);
    bag.Write(QStringLiteral("Copyright"), m_lblAbout[0]->text(), DefaultCopyright());
    bag.Write(QStringLiteral("ModuleInfoVisible"), m_moduleInfoVisible, true);
    bag.Write(QStringLiteral("MIName"), m_infoName, QString());
    bag.Write(QStringLiteral("MISerial"), m_infoSerial, QString());
    bag.Write(QStringLiteral("MIFirmware"), m_infoFirmware, QString());
    bag.Write(QStringLiteral("CaptionHelp"), m_cmdHelp->text(), QStringLiteral("User Guide"));
    // Written without a default, so the font is stored every time.
    bag.Write(QStringLiteral("Font"), QVariant::fromValue(font()));
}
