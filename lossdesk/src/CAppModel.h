// CAppModel: the program's model of a measuring instrument. Lossdesk never talks to one, so the
// model holds only the display-digit object (Tallyworks' AutoDigit, made on first use) that the
// reading panels format with, reports the state 0 (not initialised), and declares the model's
// events, which nothing raises.
#pragma once

#include <QObject>

#include <memory>

#include "com/ptr.h"

struct IAutoDigit;
class CLog;

class CAppModel : public QObject {
    Q_OBJECT
public:
    CAppModel();
    ~CAppModel() override;

    int State() const { return 0; }
    void Initialize(const QString& /*address*/, long /*option*/) {}
    void DisconnectModule();
    void InitAutoDigit() { DisconnectModule(); }
    // The display-digit object, made with its default tables when absent.
    IAutoDigit* GetIAutoDigit();
    bool HasAutoDigit() const { return static_cast<bool>(m_autoDigit); }

signals:
    void InitDone();
    void ErrorOccurred();
    void StateChanged(int state);
    void InitCompleted();

private:
    com::ComPtr<IAutoDigit> m_autoDigit;
    std::unique_ptr<CLog> m_log;
};
