/*
 * Runs a strip of push buttons from tables indexed by the header's enums, so table rows and enum
 * values must stay in the same order. Setters change the kept captions, show flags, start mode or
 * the buttons themselves, then call the update methods that carry the change to the screen. Every
 * change of visibility or size ends in ArrangeButtons, which places the buttons by the show flags.
 * ReadProperties loads the whole state first and refreshes afterwards, because the Start button's
 * look depends on captions, mode and enabled state together.
 */
#include "XQmbButtons.h"

#include <QPushButton>
#include <QResizeEvent>

#include <cmath>
#include <stdexcept>

namespace {

// Per button: its key suffix, its caption before any stored value is applied, its help topic.
struct ButtonRow {
    const char* key;
    const char* firstCaption;
    int helpTopic;   // 0: none
};
// Indexed by Button. The first captions differ from the default captions in one row: the "UD"
// button says "Add" until SetCaptionText or ReadProperties gives it the kept caption.
constexpr ButtonRow kButtonRows[XQmbButtons::kButtons] = {
    {"Start", "Start", 0},   {"Open", "Open", 1200},  {"Save", "Save", 1200},  {"Close", "Close", 1200},
    {"Setup", "Setup", 2100}, {"Print", "Print", 3100}, {"UD", "Add", 0},      {"Help", "Help", 1000},
    {"About", "About", 4100}, {"Exit", "Exit", 0},
};
// Per caption: its key suffix and its default.
struct CaptionRow {
    const char* key;
    const char* text;
};
// Indexed by Caption. The Start button owns two rows, so from CapOpen on a caption's index is its
// button's index plus one: CapOpen is 2 and Open is 1, CapExit is 10 and Exit is 9.
constexpr CaptionRow kCaptionRows[XQmbButtons::kCaptions] = {
    {"Start", "Start"}, {"Stop", "Stop"},   {"Open", "Open"},        {"Save", "Save"},
    {"Close", "Close"}, {"Setup", "Setup"}, {"Print", "Print"},      {"UD", "User Defined"},
    {"Help", "Help"},   {"About", "About"}, {"Exit", "Exit"},
};
// The order in which stored captions and show flags are read.
constexpr XQmbButtons::Caption kCaptionReadOrder[] = {
    XQmbButtons::CapClose, XQmbButtons::CapExit,  XQmbButtons::CapHelp,  XQmbButtons::CapAbout,
    XQmbButtons::CapOpen,  XQmbButtons::CapPrint, XQmbButtons::CapSave,  XQmbButtons::CapSetup,
    XQmbButtons::CapStart, XQmbButtons::CapStop,  XQmbButtons::CapUserDefined,
};
constexpr XQmbButtons::Button kShowReadOrder[] = {
    XQmbButtons::Close, XQmbButtons::Exit,  XQmbButtons::Help,  XQmbButtons::About, XQmbButtons::Open,
    XQmbButtons::Print, XQmbButtons::Save,  XQmbButtons::Setup, XQmbButtons::Start, XQmbButtons::UserDefined,
};

QString Key(const char* prefix, const char* suffix) { return QString::fromLatin1(prefix) + QString::fromLatin1(suffix); }

}  // namespace

QString XQmbButtons::KeySuffix(Button b) { return QString::fromLatin1(kButtonRows[b].key); }
QString XQmbButtons::CaptionKeySuffix(Caption c) { return QString::fromLatin1(kCaptionRows[c].key); }

XQmbButtons::XQmbButtons(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < kButtons; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kButtonRows[i].firstCaption), this);
        b->setObjectName(QStringLiteral("cmdCommand"));
        b->setProperty("Index", i);
        b->setProperty("HelpContextID", kButtonRows[i].helpTopic);
        b->setFont(QFont(QStringLiteral("Tahoma"), 9));
        b->setAutoFillBackground(true);
        b->setFocusPolicy(Qt::StrongFocus);
        // The index is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(b, &QPushButton::clicked, this, [this, i] { Clicked(i); });
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    for (int i = 0; i + 1 < kButtons; ++i) setTabOrder(m_buttons[i], m_buttons[i + 1]);
    // A host without stored values: the font is the container's (inherited), the captions
    // their defaults; the buttons keep their first captions and font until properties apply.
    for (int c = 0; c < kCaptions; ++c) m_captions[c] = QString::fromLatin1(kCaptionRows[c].text);
    m_show.fill(true);
    m_show[UserDefined] = false;
    // Needs the captions filled above, as it copies one of them to the button.
    UpdateStartButton();
    UpdateVisibility();
}

QList<QObject*> XQmbButtons::XControls() const {
    QList<QObject*> controls;
    for (QPushButton* b : m_buttons) controls << b;
    return controls;
}

QPushButton* XQmbButtons::SideButton(int index) const {
    if (index < 0 || index >= kButtons) throw std::out_of_range("XQmbButtons::SideButton: no button " + std::to_string(index));
    return m_buttons[static_cast<std::size_t>(index)];
}

// Overrides the state set for single buttons: after a call all of them share one state.
// PropertyChanged goes out before the buttons change, so a directly connected listener still sees
// their old state.
void XQmbButtons::SetEnabled(bool enabled) {
    m_enabled = enabled;
    emit PropertyChanged(QStringLiteral("Enabled"));
    for (QPushButton* b : m_buttons) b->setEnabled(enabled);
    UpdateStartButton();
}

void XQmbButtons::SetFont(const QFont& f) {
    setFont(f);
    emit PropertyChanged(QStringLiteral("Font"));
    // The buttons carry a font of their own from the constructor, which hides the one set on the
    // bar; it has to be copied to each of them.
    ApplyFont();
}

void XQmbButtons::SetStartMode(long mode) {
    m_startMode = mode;
    UpdateStartButton();
}

void XQmbButtons::SetShown(Button b, bool show) {
    m_show[b] = show;
    emit PropertyChanged(Key("Show", kButtonRows[b].key));
    UpdateVisibility();
}

bool XQmbButtons::IsEnabled(Button b) const { return m_buttons[b]->isEnabled(); }

void XQmbButtons::SetButtonEnabled(Button b, bool enabled) {
    m_buttons[b]->setEnabled(enabled);
    // The Start button's colour depends on its enabled state, so it is recomputed after the
    // change.
    if (b == Start) UpdateStartButton();
    emit PropertyChanged(Key("Enable", kButtonRows[b].key));
}

void XQmbButtons::SetCaptionText(Caption c, const QString& text) {
    m_captions[c] = text;
    if (c == CapStart) {
        if (m_startMode == 0) m_buttons[Start]->setText(text);
    } else if (c == CapStop) {
        // Only in stop mode 1 exactly: another stop mode keeps the button's caption.
        if (m_startMode == 1) m_buttons[Start]->setText(text);
    } else {
        // Captions past CapStop sit one place after their button, hence the minus one: CapSave (3)
        // goes to Save (2).
        m_buttons[c - 1]->setText(text);
    }
    emit PropertyChanged(Key("Caption", kCaptionRows[c].key));
}

QIcon XQmbButtons::Icon(Button b) const { return m_buttons[b]->icon(); }

void XQmbButtons::SetIcon(Button b, const QIcon& icon) {
    m_buttons[b]->setIcon(icon);
    emit PropertyChanged(Key("Icon", kButtonRows[b].key));
}

void XQmbButtons::Clicked(int index) {
    switch (index) {
        // Raised whatever the start mode is; a receiver that must tell start from stop has to look
        // at StartMode.
        case Start: emit OnStart(); break;
        case Open: emit OnOpen(); break;
        case Save: emit OnSave(); break;
        case Close: emit OnClose(); break;
        case Setup: emit OnSetup(); break;
        case Print: emit OnPrint(); break;
        case UserDefined: emit OnUserDefined(); break;
        case Help: emit OnHelp(); break;
        case About: emit OnAbout(); break;
        case Exit: emit OnExit(); break;
        default: break;
    }
}

void XQmbButtons::UpdateStartButton() {
    QPushButton* b = m_buttons[Start];
    // Any mode other than 0 shows the stop caption and, while the button is enabled, the stop
    // colour.
    const bool start = m_startMode == 0;
    b->setText(start ? m_captions[CapStart] : m_captions[CapStop]);
    const ui::OleColor colour = !b->isEnabled() ? ui::kButtonFace : start ? kStartColor : kStopColor;
    QPalette p = b->palette();
    p.setColor(QPalette::Button, ui::ToQColor(colour));
    b->setPalette(p);
}

void XQmbButtons::UpdateVisibility() {
    // The flags are kept apart from the widgets because isVisible() is also false while the bar
    // itself is hidden, and the layout must work then too.
    for (int i = 0; i < kButtons; ++i) m_buttons[i]->setVisible(m_show[i]);
    ArrangeButtons();
}

void XQmbButtons::UpdateCaptions() {
    UpdateStartButton();
    for (int i = Open; i < kButtons; ++i) m_buttons[i]->setText(m_captions[i + 1]);
}

void XQmbButtons::ApplyFont() {
    for (QPushButton* b : m_buttons) b->setFont(font());
}

void XQmbButtons::resizeEvent(QResizeEvent*) { ArrangeButtons(); }

void XQmbButtons::ArrangeButtons() {
    const double w = width(), h = height();
    // Too small a bar keeps the last geometry; the sizes computed below would shrink towards
    // nothing or go negative.
    if (w < 32 || h < 100) return;
    // Above 600 pixels the buttons stop growing, while Exit and the Help/About row still follow
    // the real bottom edge.
    const double hh = h < 600 ? h : 600;
    // The arithmetic is the one the layout was designed with: doubles, floored.
    const int rh = static_cast<int>(std::floor((hh * 0.82 - 4) / 8 - 4));
    const int full = static_cast<int>(w) - 2;
    // With a height of 510, rh is floor(414.2 / 8 - 4) = 47 and Start is floor(91.8) = 91 high.
    // The slots then begin at 95, 146 and so on to 350, Exit is at 461 and the Help/About row at
    // 410.
    m_buttons[Start]->setGeometry(0, 0, full, static_cast<int>(std::floor(hh * 0.18)));
    std::array<int, 7> top{};
    top[1] = m_buttons[Start]->height() + 4;
    for (int i = 2; i <= 6; ++i) top[i] = top[i - 1] + rh + 4;
    // Placed even when hidden, since the Help/About row is measured from it.
    m_buttons[Exit]->setGeometry(0, static_cast<int>(h) - rh - 2, full, rh);
    const int row = m_buttons[Exit]->y() - rh - 4;
    if (m_show[Help] && m_show[About]) {
        // At a width of 200 each half is 97 wide and About starts at 101, so it ends at 198 like
        // the full-width buttons.
        const int half = static_cast<int>(std::floor(w / 2)) - 3;
        m_buttons[Help]->setGeometry(0, row, half, rh);
        m_buttons[About]->setGeometry(static_cast<int>(w) - m_buttons[Help]->width() - 2, m_buttons[Help]->y(),
                                      m_buttons[Help]->width(), rh);
    } else if (m_show[About]) {
        m_buttons[About]->setGeometry(0, row, full, rh);
    } else {
        m_buttons[Help]->setGeometry(0, row, full, rh);
    }
    // A hidden button of the upper group gives its slot to the buttons below it.
    for (int k = Open; k <= Print; ++k)
        if (!m_show[k])
            for (int i = 6; i >= k + 1; --i) top[i] = top[i - 1];
    // A hidden button shares its slot with the next one. With Save hidden, the shift from the end
    // upwards gives Close the slot of Save, Setup the former slot of Close, and so on.
    for (int i = Open; i <= UserDefined; ++i) m_buttons[i]->setGeometry(0, top[i], full, rh);
}

// Raises no PropertyChanged, as it writes the fields and widgets directly. The "Enabled" value is
// only recorded here; the buttons take their states from their own "Enable" keys, and a missing
// enable or icon value leaves the button as it is.
void XQmbButtons::ReadProperties(const PropertyBag& bag) {
    m_enabled = bag.Read(QStringLiteral("Enabled"), true).toBool();
    setFont(bag.Read(QStringLiteral("Font"), QVariant::fromValue(parentWidget() ? parentWidget()->font() : font())).value<QFont>());
    for (Caption c : kCaptionReadOrder)
        m_captions[c] = bag.Read(Key("Caption", kCaptionRows[c].key), QString::fromLatin1(kCaptionRows[c].text)).toString();
    m_startMode = bag.Read(QStringLiteral("StartMode"), 0).toLongLong();
    for (Button b : kShowReadOrder) m_show[b] = bag.Read(Key("Show", kButtonRows[b].key), b != UserDefined).toBool();
    for (int i = 0; i < kButtons; ++i)
        m_buttons[i]->setEnabled(bag.Read(Key("Enable", kButtonRows[i].key), m_buttons[i]->isEnabled()).toBool());
    for (int i = 0; i < kButtons; ++i)
        m_buttons[i]->setIcon(bag.Read(Key("Icon", kButtonRows[i].key), QVariant::fromValue(m_buttons[i]->icon())).value<QIcon>());
    // Must follow the captions, the start mode and the enabled states, all of which it reads.
    UpdateStartButton();
    UpdateVisibility();
    ApplyFont();
    UpdateCaptions();
}

// The keys and the caption, show and start mode defaults match those in ReadProperties; change
// them in both places.
void XQmbButtons::WriteProperties(PropertyBag& bag) const {
    bag.Write(QStringLiteral("Enabled"), m_enabled, true);
    bag.Write(QStringLiteral("Font"), QVariant::fromValue(font()),
              QVariant::fromValue(parentWidget() ? parentWidget()->font() : QFont()));
    for (Caption c : kCaptionReadOrder)
        bag.Write(Key("Caption", kCaptionRows[c].key), m_captions[c], QString::fromLatin1(kCaptionRows[c].text));
    bag.Write(QStringLiteral("StartMode"), qlonglong(m_startMode), qlonglong(0));
    for (Button b : kShowReadOrder) bag.Write(Key("Show", kButtonRows[b].key), m_show[b], b != UserDefined);
    for (int i = 0; i < kButtons; ++i) bag.Write(Key("Enable", kButtonRows[i].key), m_buttons[i]->isEnabled(), true);
    // Pictures have no default: always written.
    for (int i = 0; i < kButtons; ++i) bag.Write(Key("Icon", kButtonRows[i].key), QVariant::fromValue(m_buttons[i]->icon()));
}
