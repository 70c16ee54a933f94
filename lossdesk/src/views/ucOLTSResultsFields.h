// The information boxes of the results view: each box with the label that titles its on-screen
// keyboard and the document field it shows and edits.
#pragma once

#include <QString>

#include <functional>

#include "views/ucOLTSResults.h"

struct ucOLTSResults::InfoBox {
    QLineEdit* box = nullptr;
    QLabel* label = nullptr;
    std::function<QString()> read;
    std::function<void(const QString&)> write;
    bool cablePage = true;
    bool isCableId = false;
};
