// The results document and threshold sets as the application context makes them, on the
// program's shell over that context.
#include <gtest/gtest.h>

#include "AppResultsShell.h"
#include "CAppConfig.h"
#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "lossdesk_test_support.h"
#include "shell_fixtures.h"

namespace {

// Joins the real factories for the results document and the threshold sets in an application
// context and checks that they work on each other. The parts must be in place before Make builds
// the context, and the sets are initialised before the reset. Changes to the document are then
// read from the context's work file flags.
class ResultsShellOnContext : public shelltest::ContextTest {};

TEST_F(ResultsShellOnContext, TheContextsPartsAndFlags) {
    lossdesktest::EnsureApartment();
    AppParts parts = Parts();
    parts.results = ResultsDocumentFactory();
    parts.thresholdSets = ThresholdSetsFactory();
    Make({QStringLiteral("/SHOWBUTTONS")}, std::move(parts));
    // The cast gives null if the context made a document of another type, and the assertion stops
    // before it is used.
    auto* document = dynamic_cast<lossdesk::CAppResults*>(context->AppResults.get());
    ASSERT_NE(document, nullptr);
    AppResultsShell& shell = ProgramResultsShell();
    EXPECT_TRUE(shell.ShowButtons());
    EXPECT_EQ(shell.ProgramFolder(), ProgramFolder());

    lossdesk::CAppThreshold& sets = shell.Thresholds();
    sets.Init(ConfigFolder(), QStringLiteral("\\*.threshold"), QStringLiteral("<FileDefault>"));
    document->ResetFile();
    EXPECT_EQ(context->WorkFile, QString());
    EXPECT_TRUE(context->WorkFileGeneratedName());
    EXPECT_FALSE(context->WorkFileModified());
    document->AddPowerResults(QStringLiteral("fiber2"));
    EXPECT_TRUE(context->WorkFileModified());

    // The sets apply to the context's document.
    sets.SetCurrent(&sets.Item(1));
    // Read from the document's cable and not from the sets, so it shows that the choice arrived
    // there.
    com::ComPtr<IThreshold> threshold;
    document->GetCable()->get_Threshold(&threshold);
    com::Bstr key;
    threshold->get_Key(&key);
    EXPECT_EQ(key.ToUtf8(), "<FileDefault>");
    EXPECT_EQ(sets.CurrentSet()->key, QStringLiteral("<FileDefault>"));
}

}  // namespace
