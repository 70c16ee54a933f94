// The results view's commands on the whole document: the toolbar (Save As, Copy All, Data
// Transfer), the threshold choice and the deletion of the fibre in the strip.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>

#include "CAppConfig.h"
#include "CError.h"
#include "ModGlobal.h"
#include "common/CMousePointer.h"
#include "common/FileQuery.h"
#include "data/CAppResults.h"
#include "data/CAppThreshold.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "dialogs/frmConfirmDeleteFiber.h"
#include "tallyworks/tallyworks.h"
#include "views/ucOLTSResults.h"

void ucOLTSResults::SetToolbarState(bool enabled) {
    ToolbarAction(QStringLiteral("SaveAs"))->setEnabled(enabled);
    ToolbarAction(QStringLiteral("Copy"))->setEnabled(enabled);
}

void ucOLTSResults::ToolbarButtonClick(const QString& key) {
    try {
        // Each command takes the document with what its boxes show.
        if (!CommitEdits()) return;
        if (key == QLatin1String("SaveAs")) {
            m_shell.DoSaveFile(true);
        } else if (key == QLatin1String("Copy")) {
            const CMousePointer wait;
            std::unique_ptr<lossdesk::ResultsExporter> converter = m_shell.NewConverter();
            if (!converter)
                throw AppError(kErrorNotSupported, ModGlobal::TranslateText(QStringLiteral("No exporter is available.")),
                               QStringLiteral("ucOLTSResults"));
            converter->CopyToClipboard(m_document.GetCable().Get());
        } else if (key == QLatin1String("Converter")) {
            StartCablecart();
        }
    } catch (...) {
        const CError failure;
        m_shell.ShowErrMessage(failure);
        m_shell.LogError2(QStringLiteral("ucOLTSResults.tbResults_ButtonClick"), failure);
    }
}

void ucOLTSResults::StartCablecart() {
    // The transfer program lies beside the running program; it is started with an argument
    // vector, never through a shell.
    const QString program = m_shell.ProgramFolder() + QStringLiteral("/cablecart");
    try {
        if (!qtfiles::IsRegularFile(program)) {
            m_shell.ShowMessage(lossdesk::ResultsShell::Icon::Information,
                                ModGlobal::TranslateText(QStringLiteral("Data Converter application not found.%nl%%nl%"
                                                                        "Application file name: %1%"),
                                                         program),
                                ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
            return;
        }
        const QStringList arguments{QStringLiteral("/LanguageID:") + QString::number(m_shell.Config().Language())};
        if (!m_shell.StartDetached(program, arguments))
            throw AppError(static_cast<std::int32_t>(E_FAIL),
                           ModGlobal::TranslateText(QStringLiteral("The program '%1%' could not be started."), program),
                           QStringLiteral("ucOLTSResults"));
    } catch (...) {
        m_shell.ShowErrMessage(CError());
    }
}

int ucOLTSResults::ThresholdCount() const {
    return m_comboThreshold->count();
}

void ucOLTSResults::FillThreshold(bool suppress) {
    try {
        lossdesk::CAppThreshold& sets = m_shell.Thresholds();
        const QString currentKey = sets.Current() ? sets.Current()->Key() : QStringLiteral("_nokey_");
        m_fillingThreshold = suppress;
        int selected = -1;
        {
            // The list's own selection while it is filled applies nothing.
            const QSignalBlocker block(m_comboThreshold);
            m_comboThreshold->clear();
            m_comboThreshold->addItem(ModGlobal::TranslateText(QStringLiteral("<None>")));
            for (int i = 1; i <= sets.count(); ++i) {
                const lossdesk::CThreshold& set = sets.Item(i);
                QString text = set.Name();
                if (set.IsFileDefault())
                    text = text.trimmed().isEmpty() ? ModGlobal::TranslateText(QStringLiteral("<Result Default>"))
                                                    : QLatin1Char('<') + text + QLatin1Char('>');
                m_comboThreshold->addItem(text);
                if (set.Key() == currentKey) selected = i;
            }
            m_comboThreshold->setCurrentIndex(selected >= 0 ? selected : 0);
        }
        // The selection made, applied unless suppressed (the choice looks at the flag).
        ThresholdChosen(false);
        m_fillingThreshold = false;
    } catch (...) {
        m_fillingThreshold = false;
    }
}

void ucOLTSResults::ThresholdSelect(lossdesk::CThreshold* set) {
    lossdesk::CAppThreshold& sets = m_shell.Thresholds();
    int selected = 0;
    if (set) {
        const QString key = set->Key();
        for (int i = 1; i <= sets.count(); ++i)
            if (sets.Item(i).Key() == key) {
                selected = i;
                break;
            }
    }
    {
        const QSignalBlocker block(m_comboThreshold);
        m_comboThreshold->setCurrentIndex(-1);
        m_comboThreshold->setCurrentIndex(selected);
    }
    // The document's open and reset apply the set this way: a grid that cannot be drawn
    // reaches them.
    ThresholdChosen(true);
}

void ucOLTSResults::ThresholdChosen(bool propagate) {
    const int index = m_comboThreshold->currentIndex();
    if (index < 0 || m_fillingThreshold) return;
    {
        const CMousePointer wait;
        lossdesk::CAppThreshold& sets = m_shell.Thresholds();
        try {
            com::ComPtr<IThreshold> threshold;
            lossdesk::Check(m_document.GetCable()->get_Threshold(&threshold));
            lossdesk::Check(threshold->Clear());
        } catch (...) {
        }
        try {
            sets.SetCurrent(index >= 1 ? &sets.Item(index) : nullptr);
        } catch (...) {
        }
        try {
            m_document.RefreshGrids();
        } catch (...) {
            if (propagate) throw;
        }
        try {
            m_document.UpdateNextFiberCableInfo();
        } catch (...) {
        }
        try {
            UpdateFiberInfo();
        } catch (...) {
        }
    }
    // Choosing a threshold changes a document that has a file, not a new untitled one.
    m_shell.SetWorkFileModified(!m_shell.WorkFile().isEmpty() || m_shell.WorkFileModified());
}

void ucOLTSResults::DeleteFiberClicked() {
    try {
        // A typed identifier not yet accepted is never what gets deleted.
        QLineEdit* idBox = Box(QStringLiteral("TextFiberID"));
        if (!CommitEdits()) return;
        if (m_shell.ConfirmDeleteFiber()) {
            lossdesk::frmConfirmDeleteFiber dialog(m_shell, window());
            dialog.exec();
            if (dialog.Cancelled) {
                m_shell.SetConfirmDeleteFiber(true);
                return;
            }
        }
        const long position = m_selectedFiberIndex;
        {
            const CMousePointer wait;
            // The grids' views move their own marks while rows go; the strip follows the grid
            // shown once the deletion is done, not the views on the way.
            const QScopedValueRollback<bool> deleting(m_movingRows, true);
            if (m_document.DeleteResults(position, idBox->text()) == 0) {
                // Every grid's current row on the fibre that took the deleted one's place (after
                // the last, the new last), so that each grid marks the fibre the strip will show.
                for (ui::FlexGrid& grid : m_grids)
                    if (grid.Rows() > grid.FixedRows())
                        grid.SetRow(std::clamp(static_cast<int>(position) + 1, grid.FixedRows(), grid.Rows() - 1));
            }
        }
        for (int i = 0; i < kOptions; ++i)
            if (m_options[static_cast<std::size_t>(i)]->isChecked()) {
                OptionClicked(i);
                break;
            }
    } catch (...) {
    }
}
