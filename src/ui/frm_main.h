#pragma once

#include "app/port_setup.h"
#include "exchange/exchange.h"
#include "ui/control_array.h"
#include "ui/indicator_stack.h"
#include "ui/poll_timer.h"

#include <QHash>
#include <QWidget>

#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStyle;

namespace tlx {

class CommControl;
class FrameTextBox;
class MessageBoxes;

// The tool's one window: every control, the polling timer, and the commands behind the buttons.
class FrmMain : public QWidget, private ExchangeView, private PortSetupView {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("TLX3097室内LED显示温湿度传感器工具软件");
    static inline const QString ManualUrl =
        QStringLiteral("https://www.tlx-sensors.com/products/sensor/sht/TLX3097.html");

    FrmMain(CommControl& port, MessageBoxes& boxes, const QString& settingsDir,
            QWidget* parent = nullptr);
    ~FrmMain() override;

    // The window's load: start-up with comm.set, before the window is first shown.
    void load();

    // Controls by name, "txtValue(0)" for array elements.
    QWidget* control(const QString& name) const { return controls_.value(name); }

    Exchange& exchange() { return exchange_; }
    PortSetup& portSetup() { return portSetup_; }
    PollTimer& Timer2() { return timer2_; }
    Indicator indicatorInFront() const { return indicators_.front(); }

    // Button and event handlers.
    void comDoOnce_Click();
    void cmdOneM_Click();
    void cmdStopOnce_Click();
    void Timer2_Timer();
    void cmdReadRef_Click();
    void cmdREADS_Click(int index);
    void cmdSet_Click(int index);
    void cmdReadAdd_Click();
    void cmdChangeID_Click();
    void Combo1_Click();
    void cmdCom_Click();
    void lblurl_Click();

private:
    void buildControls();
    void wireEvents();
    // COM1 to COM16, then the ports above 16 the system has now; each entry's device as its
    // tooltip.
    void refreshPortList();
    // The system's name of the chosen port as the list's own tooltip.
    void showChosenPortName();
    bool checkQueryEntries();

    // ExchangeView
    void setStateText(const QString& text) override;
    void setCommandText(const QString& text) override;
    void bringToFront(Indicator indicator) override;
    void setErrCounterText(const QString& text) override;
    void applyWrites(const std::vector<BoxWrite>& writes) override;
    QString decimalPoint() const override;

    // PortSetupView
    void showDisplayArea() override;
    void setStationText(const QString& text) override;
    int portIndex() const override;
    void choosePort(int position) override;
    QString portEntry(int position) const override;
    int baudIndex() const override;
    void chooseBaud(int position) override;
    QString baudEntry(int position) const override;

    CommControl& port_;
    MessageBoxes& boxes_;
    QString settingsDir_;
    QHash<QString, QWidget*> controls_;

    QFrame* PictureShow = nullptr;
    QLineEdit* txtStationID = nullptr;
    QLineEdit* txtFunID = nullptr;
    QLineEdit* txtStartID = nullptr;
    QLineEdit* txtDataLength = nullptr;
    QLineEdit* txtTimerSet = nullptr;
    QLineEdit* txtCommand = nullptr;
    FrameTextBox* txtState = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLabel* lblErrCounter = nullptr;
    QLabel* lblCounter = nullptr;
    ControlArray<QLineEdit> txtValue;
    ControlArray<QLineEdit> txtsetValue;
    ControlArray<QLineEdit> txtSetID;
    ControlArray<QPushButton> cmdREADS;
    ControlArray<QPushButton> cmdSet;

    std::unique_ptr<QStyle> frameStyle_;
    IndicatorStack indicators_;
    PollTimer timer2_;
    Exchange exchange_;
    PortSetup portSetup_;
};

} // namespace tlx
