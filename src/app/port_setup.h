#pragma once

#include <QString>
#include <QtGlobal>

namespace tlx {

class CommControl;
class Exchange;
class MessageBoxes;

// The two lists of the port frame and the controls start-up sets.
class PortSetupView {
public:
    virtual ~PortSetupView() = default;
    virtual void showDisplayArea() = 0;
    virtual void setStationText(const QString& text) = 0;
    // Chosen positions read -1 when nothing is chosen.
    virtual int portIndex() const = 0;
    // Chooses an entry as the operator would, which runs the port choice.
    virtual void choosePort(int position) = 0;
    // Empty past the last entry. COM1 to COM16 at the positions 0 to 15, then the ports above
    // 16 that the system has, in number order.
    virtual QString portEntry(int position) const = 0;
    virtual int baudIndex() const = 0;
    virtual void chooseBaud(int position) = 0;
    virtual QString baudEntry(int position) const = 0;
};

// Start-up, the port choice and Save: the port's configuration and comm.set.
class PortSetup {
public:
    PortSetup(CommControl& port, PortSetupView& view, MessageBoxes& boxes, Exchange& exchange,
              QString commFile);

    void startUp();
    void portChosen();
    void save();
    // Sets the receive threshold to 1 after each attempt to open the port.
    void OpenOnComm();

    qint16 CommNum = 0;
    qint16 CommRate = 0;

private:
    QString settingsText() const;
    // Closes the port and takes the chosen entry's number; false when no entry is chosen.
    bool takeChosenPort();
    void openPort();

    CommControl& port_;
    PortSetupView& view_;
    MessageBoxes& boxes_;
    Exchange& exchange_;
    QString commFile_;
};

} // namespace tlx
