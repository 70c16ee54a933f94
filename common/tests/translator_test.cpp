// CTranslator over the real translator component: which property of which control is
// translated, under which section and key.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>

#include "common/CTranslator.h"
#include "ui/separator_frame.h"
#include "ui/translation_item.h"

namespace {

// A control of a kind Qt does not have, declaring its type name and its properties.
class FakeControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QString Info MEMBER info)
    Q_PROPERTY(QString TitleText MEMBER titleText)
    Q_PROPERTY(QFont TitleFont MEMBER titleFont)
public:
    // No Q_PROPERTY declares ControlType, so setProperty creates it as a dynamic property. That
    // lets one class pose as many kinds of control.
    FakeControl(const QString& type, const QString& name, QObject* parent = nullptr) : QObject(parent) {
        setObjectName(name);
        setProperty("ControlType", type);
    }
    QString caption, info, titleText;
    QFont titleFont;
    // Not owned: the tests point it at objects on their own stack.
    QList<QObject*> inner;
    // Invokable, so that it can be called by name through the meta-object without knowing this
    // class.
    Q_INVOKABLE QList<QObject*> XControls() { return inner; }
};

class Translation : public ::testing::Test {
protected:
    // A dictionary row is section, key, source text and translation, parted by tabs. An empty
    // field leaves that part open: the Open row has only a text and serves any section, while the
    // cmdGo row matches by name whatever the button says. The two pmPower rows share a key and
    // differ by text.
    void SetUp() override {
        Write("app.language", "OLTS-LANGUAGE 1\n1033\tEnglish\n1036\tFrancais\n");
        Write("app.dictionary",
              "OLTS-DICTIONARY 1\n"
              "\t\tOpen\t1036=Ouvrir\n"
              "frmTest\tlblName\t\t1036=Nom\n"
              "frmTest\tcmdGo\t\t1036=Aller\n"
              "frmTest\ttxtName\t\t1036=texte\n"
              "frmTest\tchkAll\t\t1036=Tout\n"
              "frmTest\tfraBox\t\t1036=Cadre\n"
              "frmTest\tsepWl\t\t1036=Longueur d'onde\n"
              "frmTest\tItemKey\t\t1036=Par clef\n"
              "frmTest\tpmPower\tCaption text\t1036=Titre\n"
              "frmTest\tpmPower\tInfo text\t1036=Info traduite\n"
              "frmTest\tpanX\t\t1036=Panneau\n"
              "frmTest\texplicit\t\t1036=Explicite\n"
              "XQmbButtons\tcmdCommand\t\t1036=Bouton\n"
              "frmTest\tlvList\tColumn\t1036=Colonne\n"
              "frmTest\ttbTools\t\t1036=Outil\n");
        // Must follow both writes, as it is given the files' paths. SimSun at 12 points is the
        // font that PatchFont is later expected to give for Chinese.
        m_t.Initialize(m_dir.filePath("app.dictionary"), m_dir.filePath("app.language"), 1036, "SimSun", 12);
    }
    void Write(const char* name, const std::string& text) {
        // Binary mode keeps the line ends as written on every platform, and the temporary stream
        // closes the file at the end of the statement.
        std::ofstream(m_dir.filePath(name).toStdString(), std::ios::binary) << text;
    }
    QTemporaryDir m_dir;
    CTranslator m_t;
};

// Qt's own widgets are passed as they are, the fakes by their ControlType. Each kind keeps its
// text in a different property, such as text, title, Caption or TitleText, and the checks read
// that property back. The timer is in the list to show that an object with nothing to translate is
// passed over.
TEST_F(Translation, EachKindOfControlByItsTypeName) {
    FakeControl window("frmTest", "frmTest");
    auto* label = new QLabel("Name");
    label->setObjectName("lblName");
    auto* button = new QPushButton("Go");
    button->setObjectName("cmdGo");
    auto* box = new QLineEdit("text");
    box->setObjectName("txtName");
    auto* check = new QCheckBox("All");
    check->setObjectName("chkAll");
    auto* frame = new QGroupBox("Box");
    frame->setObjectName("fraBox");
    auto* heading = new ui::SeparatorFrame("Wavelength");
    heading->setObjectName("sepWl");
    ui::TranslationItem item("ItemKey", "By key", nullptr);
    FakeControl power("powermessage", "pmPower");   // type names match in any case
    // Both properties are looked up under the same key, pmPower, so it is their source text that
    // picks the Titre or the Info traduite row.
    power.caption = "Caption text";
    power.info = "Info text";
    FakeControl panel("iPanelX", "panX");
    panel.titleText = "Panel";
    QTimer timer;
    timer.setObjectName("tmrNothing");
    m_t.TranslateControls({label, button, box, check, frame, heading, &item, &power, &panel, &timer}, "frmTest", "");
    EXPECT_EQ(label->text(), "Nom");
    EXPECT_EQ(button->text(), "Aller");
    EXPECT_EQ(box->text(), "texte");
    EXPECT_EQ(check->text(), "Tout");
    EXPECT_EQ(frame->title(), "Cadre");
    EXPECT_EQ(heading->Caption(), "Longueur d'onde");
    EXPECT_EQ(item.Text(), "Par clef");
    EXPECT_EQ(power.caption, "Titre");
    EXPECT_EQ(power.info, "Info traduite");
    EXPECT_EQ(panel.titleText, "Panneau");
    // These widgets have no parent to delete them; the other objects in the list live on the
    // stack.
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, box, check, frame, heading}) delete w;
}

// Follows the choice of key from the object's name, through an explicit key, to none at all. The
// name lblName alone would give Nom, so Explicite proves that the argument took its place.
TEST_F(Translation, SectionAndKey) {
    QLabel label("Open");
    label.setObjectName("lblOpen");
    m_t.TranslateControls({&label}, "frmTest", "");   // by name: no entry, then by the text alone
    EXPECT_EQ(label.text(), "Ouvrir");
    QLabel named("Name");
    named.setObjectName("lblName");
    m_t.TranslateControl(&named, "Caption", "Font", "frmTest", "explicit");   // an explicit key wins
    EXPECT_EQ(named.text(), "Explicite");
    QLabel plain("Name");
    plain.setObjectName("lblName");
    // The object is named lblName, which has a row in frmTest; the unchanged text shows that the
    // name is not tried without a section.
    m_t.TranslateControl(&plain, "Caption", "", "", "");   // no section: no key either
    EXPECT_EQ(plain.text(), "Name");
    m_t.TranslateControl(&plain, "", "", "frmTest", "");   // no property: nothing
    EXPECT_EQ(plain.text(), "Name");
}

// The translator reaches inner controls through XControls, and the container's type decides their
// section: XQmbButtons uses its own, OpenSaveDlg keeps the window's.
TEST_F(Translation, ContainersHandTheirInnerControlsOn) {
    FakeControl bar("XQmbButtons", "fbQmbButtons");
    QPushButton open("Open"), exit("Exit");
    // Both buttons carry one name and so one key, which is why Open and Exit end up with the same
    // text.
    open.setObjectName("cmdCommand");
    exit.setObjectName("cmdCommand");
    bar.inner = {&open, &exit};
    FakeControl dialog("OpenSaveDlg", "dlg");
    ui::TranslationItem lookIn("LookIn", "Look in:", nullptr);
    dialog.inner = {&lookIn};
    m_t.TranslateControls({&bar, &dialog}, "frmTest", "");
    EXPECT_EQ(open.text(), "Bouton");   // the bar's buttons, in the bar's own section
    EXPECT_EQ(exit.text(), "Bouton");
    EXPECT_EQ(lookIn.Text(), "Look in:");   // in the window's section, by its key: no entry

    QWidget window;
    // The list is translated although the call passes the section "ignored", so the section comes
    // from this property of the window that holds it, not from the argument.
    window.setProperty("ControlType", "frmTest");
    // The window owns the tree and the tool bar, so neither is deleted here.
    auto* list = new QTreeWidget(&window);
    list->setObjectName("lvList");
    list->setHeaderLabels({"Column", "Other"});
    auto* tools = new QToolBar(&window);
    tools->setObjectName("tbTools");
    QAction* action = tools->addAction("Tool");
    action->setObjectName("btnTool");
    m_t.TranslateControls({list, tools}, "ignored", "");
    EXPECT_EQ(list->headerItem()->text(0), "Colonne");
    // Each column is looked up by its own heading under the key lvList. Other has no row and stays
    // as it was.
    EXPECT_EQ(list->headerItem()->text(1), "Other");
    EXPECT_EQ(action->text(), "Tool");   // a tool-bar button is no control the translator knows
}

TEST_F(Translation, AControlWithoutThePropertyIsAnError) {
    FakeControl odd("Label", "lblOdd");   // says it is a label, has no text or font
    // Replaces the type given to the constructor, so the translator meets a TextBox that lacks the
    // text property it needs.
    odd.setProperty("ControlType", "TextBox");
    EXPECT_THROW(m_t.TranslateControls({&odd}, "frmTest", ""), std::invalid_argument);
}

// 2052 and 1028 are the language numbers of Chinese (PRC) and Chinese (Taiwan); both must count as
// Chinese. The second half checks how the current language changes a font.
TEST_F(Translation, LanguagesAndFonts) {
    const struct {
        int lcid;
        bool chinese, cyrillic;
    } cases[] = {{1049, false, true}, {1026, false, true}, {1058, false, false}, {2052, true, false},
                 {1028, true, false}, {1033, false, false}};
    for (const auto& c : cases) {
        // Changes only the language number; the font settings from SetUp stay in force for the
        // PatchFont checks below.
        m_t.SetInitializationLamnguageId(c.lcid);
        EXPECT_EQ(m_t.IsLanguageChinese(), c.chinese) << c.lcid;
        EXPECT_EQ(m_t.IsCharsetCyrillic(), c.cyrillic) << c.lcid;
    }
    const StdFont tahoma = CTranslator::CreateFont("Tahoma", 9);
    m_t.SetInitializationLamnguageId(2052);
    // For a Chinese language the family and the size both come from the settings: Tahoma 9 turns
    // into SimSun 12.
    const StdFont chinese = m_t.PatchFont(tahoma);
    EXPECT_EQ(chinese.font.family(), "SimSun");
    EXPECT_EQ(chinese.font.pointSizeF(), 12);
    EXPECT_EQ(chinese.charset, CTranslator::kChineseCharset);
    // This font already has the Chinese character set, so it keeps its family.
    const StdFont already = m_t.PatchFont(CTranslator::CreateFont("Tahoma", 9, CTranslator::kChineseCharset));
    EXPECT_EQ(already.font.family(), "Tahoma");   // a copy, not the settings' font
    m_t.SetInitializationLamnguageId(1049);
    // For Russian, 1049, the same Tahoma font is expected to get the Cyrillic character set.
    EXPECT_EQ(m_t.PatchFont(tahoma).charset, CTranslator::kCyrillicCharset);
}

// SetUp has already chosen 1036, so reading 1033 here proves that the call with a name replaced
// the earlier language. The last three checks show that the same object can be initialized again
// and translates as before.
TEST_F(Translation, ANonNumericLanguageIsTheComponents) {
    EXPECT_EQ(m_t.Initialize(m_dir.filePath("app.dictionary"), m_dir.filePath("app.language"), "French", "", 0), 3);
    EXPECT_EQ(m_t.InitializationLamnguageId(), 1033);
    EXPECT_EQ(m_t.Translate("Open"), "Open");
    EXPECT_EQ(m_t.Initialize(m_dir.filePath("app.dictionary"), m_dir.filePath("app.language"), 1036, "", 0), 0);
    EXPECT_EQ(m_t.InitializationLamnguageId(), 1036);
    EXPECT_EQ(m_t.Translate("Open"), "Ouvrir");
}

// Without Initialize there is no dictionary, yet both ways in must work and leave the text alone,
// so callers need no check of their own.
TEST(TranslatorUninitialised, GivesTextsUnchanged) {
    CTranslator t;
    EXPECT_EQ(t.Translate("Error - "), "Error - ");
    QLabel label("Name");
    label.setObjectName("lblName");
    t.TranslateControls({&label}, "frmTest", "");
    EXPECT_EQ(label.text(), "Name");
}

}  // namespace

#include "translator_test.moc"
