// Connecting to the handheld (a stand-in reader), its cable list and the list's check marks.
#include <QTest>

#include "window_support.h"

using carttest::CartWindow;

namespace {

// Compared as a whole, blank line included, so a change to the program's wording must be made here
// too.
const QString kFailure = "Unable to connect to the HLT-640 module.\n\nVerify that the module is properly connected.";

}  // namespace

// Follows one connection from the click to the release of the reader, checking the window while it
// connects, once it is connected and after the disconnect.
TEST(Connection, ListsTheHandheldsCablesUnderUniqueNames) {
    CartWindow cart;
    // The fields are id, fibers, test date, read result and the handheld's key. Two equal ids and
    // an empty one make the program find unique names.
    cart.Script().handheld = {{u"A", 12, 0, S_OK, 7}, {u"", 4, 0, S_OK, 9}, {u"A", 1, 0, S_OK, 11}};
    // The click returns while the connection is still under way, so the checks up to the wait see
    // the state in between: buttons disabled and the source locked.
    cart.W().cmdConnect_Click();
    EXPECT_TRUE(cart.W().IsConnecting());
    EXPECT_EQ(cart.W().cmdConnect->text(), "Connecting ...");
    EXPECT_FALSE(cart.W().cmdConnect->isEnabled());
    EXPECT_FALSE(cart.W().cmdExit->isEnabled());
    EXPECT_TRUE(cart.W().cboSourceType->Locked());
    ASSERT_TRUE(carttest::WaitUntil([&] { return !cart.W().IsConnecting(); }));
    EXPECT_EQ(cart.Script().connects, std::vector<std::u16string>{u"RS232:COM200,115200"});
    // The first "A" keeps its name, the empty id becomes "Cable000" and the second "A" gets a
    // number.
    EXPECT_EQ(cart.Column(0), (QStringList{"A", "Cable000", "A_001"}));
    EXPECT_EQ(cart.Column(1), (QStringList{"12", "4", "1"}));
    EXPECT_EQ(cart.Column(2), (QStringList{"", "", ""}));
    EXPECT_EQ(cart.Keys(), (QStringList{"Key0", "Key1", "Key2"}));
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    // The list's own keys count from 0 in handheld order, so "Key2" is the third cable, whose
    // handheld key in the script is 11.
    EXPECT_EQ(cart.W().Cables()->Find("Key2")->CableKey, 11);
    EXPECT_EQ(cart.Connection()->PictureKey(), "connected");
    EXPECT_EQ(cart.W().cmdConnect->text(), "Disconnect");
    EXPECT_TRUE(cart.W().cmdConnect->isEnabled());
    EXPECT_TRUE(cart.W().cmdExit->isEnabled());
    EXPECT_TRUE(cart.W().cmdConvert->isEnabled());
    EXPECT_TRUE(cart.Ask().messages.empty());
    // The listing talked to the handheld off the GUI thread.
    for (const auto& id : cart.fakes->Locked([](fakes::Shared& s) { return s.workThreads; }))
        EXPECT_NE(id, std::this_thread::get_id());

    // Disconnect: the list goes, the panel shows the port again.
    cart.W().cmdConnect_Click();
    // Checked without a wait: the list is emptied within the click itself. Only the release of the
    // reader, below, is waited for.
    EXPECT_EQ(cart.W().lvCables->topLevelItemCount(), 0);
    EXPECT_EQ(cart.Connection()->PictureKey(), "connection");
    EXPECT_EQ(cart.W().cmdConnect->text(), "Connect");
    EXPECT_FALSE(cart.W().cboSourceType->Locked());
    EXPECT_TRUE(carttest::WaitUntil([&] { return cart.fakes->Locked([](fakes::Shared& s) { return s.live; }) <= 1; }))
        << "the reader is released (the editor lives on)";
}

// An empty handheld still counts as connected, but there is nothing to convert. The second
// connection brings ids that already look like the names the program makes up.
TEST(Connection, AnEmptyHandheldAndNamesAlreadyNumbered) {
    CartWindow cart;
    ASSERT_TRUE(cart.Connect());
    EXPECT_EQ(cart.W().lvCables->topLevelItemCount(), 0);
    EXPECT_EQ(cart.Connection()->PictureKey(), "connected");
    EXPECT_FALSE(cart.W().cmdConvert->isEnabled());
    // This click disconnects, so that the script can be changed before the next connection reads
    // it.
    cart.W().cmdConnect_Click();
    cart.Script().handheld = {{u"Cable000", 1, 0, S_OK, 1}, {u"", 1, 0, S_OK, 2}, {u"../x", 1, 0, S_OK, 3},
                              {u"A_001", 1, 0, S_OK, 4}, {u"A", 1, 0, S_OK, 5}};
    ASSERT_TRUE(cart.Connect());
    // The empty id would be "Cable000", which is taken, so it becomes "Cable000_001". In "../x"
    // the leading dot and the slash each become "_". "A" comes after "A_001" and gets the next
    // number, "A_002".
    EXPECT_EQ(cart.Column(0), (QStringList{"Cable000", "Cable000_001", "_._x", "A_001", "A_002"}));
}

// Covers the two points at which connecting can fail, and expects the same message and the same
// window state from both.
TEST(Connection, AFailedConnectionSaysSoAndLeavesNoSourceOpen) {
    struct Case {
        const char* name;
        HRESULT answer, result;
    };
    // In the first case Connect accepts and the failure arrives later with the completion event;
    // in the second Connect itself answers with an error. The cast is there because the literal is
    // too large for the signed HRESULT.
    const Case cases[] = {
        {"TheHandheldDoesNotAnswer", S_OK, static_cast<HRESULT>(0x80004005)},
        {"ConnectRefusesAtOnce", E_INVALIDARG, S_OK},
    };
    // Each case has a window of its own, so the messages and the script start afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartWindow cart;
        cart.Script().connectAnswer = c.answer;
        cart.Script().connectionResult = c.result;
        // True here means that the attempt has ended, not that it succeeded: IsConnected is false
        // below.
        ASSERT_TRUE(cart.Connect());
        // An ASSERT, because the lines below index the first message.
        ASSERT_EQ(cart.Ask().messages.size(), 1u);
        EXPECT_EQ(cart.Ask().messages[0].text, kFailure);
        EXPECT_EQ(cart.Ask().messages[0].style, msgbox::kCritical);
        EXPECT_EQ(cart.Ask().messages[0].title, modMain::ErrorTitle());
        EXPECT_FALSE(cart.W().IsConnected());
        EXPECT_FALSE(cart.W().Reader());
        EXPECT_EQ(cart.W().ConnectTag(), "");
        EXPECT_EQ(cart.W().cmdConnect->text(), "Connect");
        EXPECT_TRUE(cart.W().cmdConnect->isEnabled());
        EXPECT_TRUE(cart.W().cmdExit->isEnabled());
        EXPECT_FALSE(cart.W().cboSourceType->Locked());
        EXPECT_EQ(cart.Connection()->PictureKey(), "connection");
    }
}

// The port is checked before a reader is made, so the message is there as soon as the click
// returns, and the script has recorded no connect.
TEST(Connection, APortInUseOrGoneIsReportedWithoutAReader) {
    CartWindow cart;
    modMain::g_oSettings->SetComPort(201);   // not mapped: gone
    cart.W().cmdConnect_Click();
    ASSERT_EQ(cart.Ask().messages.size(), 1u);
    EXPECT_EQ(cart.Ask().messages[0].text,
              "COM201 port does not exist anymore.\n\nPlease go to application parameter section and select a valid "
              "communication port.");
    EXPECT_EQ(cart.Ask().messages[0].style, msgbox::kInformation);
    EXPECT_EQ(cart.Ask().messages[0].title, modMain::App.Title);
    EXPECT_FALSE(cart.W().Reader());
    EXPECT_TRUE(cart.Script().connects.empty());
}

// Takes the marks through the column header, the mouse and the keyboard in one window; each step
// starts from the marks the one before it left.
TEST(Connection, TheCheckMarksByClickAndByColumn) {
    CartWindow cart;
    cart.Script().handheld = {{u"A", 1, 0, S_OK, 1}, {u"B", 1, 0, S_OK, 2}, {u"C", 1, 0, S_OK, 3}};
    ASSERT_TRUE(cart.Connect());
    CableListView* list = cart.W().lvCables;
    // The first click on "Cable ID" unchecks every row, the next checks them all.
    cart.W().lvCables_ColumnClick(0);
    EXPECT_EQ(cart.Checked(), (QList<bool>{false, false, false}));
    // Convert follows the marks: with no row checked it is disabled, though the handheld is still
    // connected.
    EXPECT_FALSE(cart.W().cmdConvert->isEnabled());
    cart.W().lvCables_ColumnClick(0);
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    // A column without a tag while some rows are checked does nothing; with none checked it
    // checks every row.
    cart.W().lvCables_ColumnClick(1);
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    cart.CheckOnly({});
    cart.W().lvCables_ColumnClick(1);
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    // A click anywhere on a row turns its mark over once, on the text or on the check box.
    const QRect text = list->visualItemRect(list->topLevelItem(1));
    // The item's rectangle is in viewport coordinates, so the click is sent to the viewport and
    // not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text.center());
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, false, true}));
    // Eight pixels in from the row's left edge lies the check box. If both the box and the row
    // acted on this click, the mark would turn twice and stay unchecked.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(text.left() + 8, text.center().y()));
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    // The space key through the list itself.
    list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    // Space turns over the current row only.
    EXPECT_EQ(cart.Checked(), (QList<bool>{false, true, true}));
    cart.CheckOnly({});
    cart.W().lvCables_ColumnClick(0);   // nothing checked: the tag becomes false, then true
    EXPECT_EQ(cart.Checked(), (QList<bool>{true, true, true}));
    EXPECT_TRUE(cart.W().cmdConvert->isEnabled());
}

// Going to another source and back does not bring the connection back: the handheld has to be
// connected again, and the button for it is enabled.
TEST(Connection, ASourceChangeClosesTheHandheld) {
    CartWindow cart;
    cart.Script().handheld = {{u"A", 1, 0, S_OK, 1}};
    ASSERT_TRUE(cart.Connect());
    cart.ChooseSource(frmMain::kSourceOlts);
    // The third column changes its meaning with the source: file names read for this one, file
    // names written for the handheld.
    EXPECT_EQ(cart.W().lvCables->headerItem()->text(2), "Source Filename");
    cart.ChooseSource(frmMain::kSourceModule);
    EXPECT_FALSE(cart.W().IsConnected());
    EXPECT_EQ(cart.W().lvCables->headerItem()->text(2), "Output Filename");
    EXPECT_TRUE(cart.W().cmdConnect->isEnabled());
}
