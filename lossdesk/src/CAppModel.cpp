/*
 * Creates the AutoDigit object on demand and drops it on disconnect; the next request then makes a
 * fresh one.
 */
#include "CAppModel.h"

#include "CLog.h"
#include "com/runtime.h"
#include "tallyworks/tallyworks.h"

CAppModel::CAppModel() : m_log(std::make_unique<CLog>()) {}

CAppModel::~CAppModel() {
    try {
        DisconnectModule();
    } catch (...) {
    }
}

void CAppModel::DisconnectModule() { m_autoDigit = nullptr; }

IAutoDigit* CAppModel::GetIAutoDigit() {
    if (!m_autoDigit) com::ThrowIfFailed(com::CreateInstance(CLSID_AutoDigit, &m_autoDigit));
    // The model keeps its reference; the pointer returned is borrowed.
    return m_autoDigit.Get();
}
