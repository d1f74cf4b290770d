/*
 * Ties the window's widgets to the serial control, the exchange and the port setup: clicks, timer
 * ticks and port events come in through the connections made here, and results come back through
 * the view overrides further down. The constructor builds the controls first, because the list
 * refresh and the wiring both look widgets up in what that leaves behind. Start-up is a separate
 * step, load(), run once the window exists. The port list is rebuilt whenever it opens, keeping
 * the user's choice, and the tooltip of the chosen port is worked out again with it.
 */
#include "ui/frm_main.h"

#include "app/comm_file.h"
#include "comm_control/comm_control.h"
#include "exchange/message_boxes.h"
#include "line/port_map.h"
#include "ui/app_icon.h"
#include "ui/click_label.h"
#include "ui/fonts.h"
#include "ui/frame_text_box.h"
#include "ui/line_text.h"
#include "ui/port_list.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

#include <algorithm>

namespace tlx {

// The exchange and the port setup are given this window as their view while the control pointers
// are still null, so their constructors must not call back into it. exchange_ is also handed to
// portSetup_ and has to stay declared ahead of it.
FrmMain::FrmMain(CommControl& port, MessageBoxes& boxes, const QString& settingsDir,
                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      port_(port), boxes_(boxes), settingsDir_(settingsDir), exchange_(port, *this, boxes),
      portSetup_(port, *this, boxes, exchange_, commFilePath(settingsDir)) {
    registerFontSubstitutions();
    // Set before the controls exist: children inherit this font, and buildControls measures
    // captions with it.
    setFont(windowFont());
    setWindowTitle(Caption);
    setWindowIcon(appIcon());
    setFixedSize(717, 543);
    buildControls();
    // Frame captions sit in the frame's top line, as the Windows style draws them, so children
    // placed from the frame's corner lie inside the frame.
    frameStyle_.reset(QStyleFactory::create(QStringLiteral("Windows")));
    // QWidget::setStyle takes no ownership, so frameStyle_ holds the one style the frames share.
    // Where the factory has no such style it returns null and the frames keep the application's.
    if (frameStyle_) {
        for (QGroupBox* frame : findChildren<QGroupBox*>())
            frame->setStyle(frameStyle_.get());
    }
    refreshPortList();
    wireEvents();
    // Focus on 单次 rather than in a text box: no caret blinks, so an idle window stays asleep.
    controls_.value(QStringLiteral("comDoOnce"))->setFocus();
}

// The callback set in wireEvents captures this, and port_ is a reference to an object that can
// live on after the window. Clearing it stops an event from reaching exchange_ once that is
// destroyed.
FrmMain::~FrmMain() {
    port_.setOnComm({});
}

void FrmMain::load() {
    portSetup_.startUp();
}

void FrmMain::refreshPortList() {
    // The chosen entry stays, its port present or not: the choice and Save mean what they did.
    const int chosen = Combo1->currentIndex();
    const QString chosenText = chosen >= 0 ? Combo1->itemText(chosen) : QString();
    // The field can show text with no entry chosen, such as the COM4 that buildControls writes
    // there, so it is kept apart from the choice.
    const QString field = Combo1->currentText();
    QList<qint16> above = line::portNumbersAbove16(settingsDir_);
    // A chosen port that has gone is absent from the system's list. With COM23 chosen and 17 and
    // 20 reported, 23 is appended and sorted in, giving 17, 20, 23.
    if (const auto number = line::comNumber(chosenText);
        chosen >= line::FixedPorts && number && !above.contains(*number)) {
        above.append(*number);
        std::sort(above.begin(), above.end());
    }
    // Removing the current entry makes QComboBox move to another one; these passing changes go
    // unsignalled.
    const QSignalBlocker quiet(Combo1);
    while (Combo1->count() > line::FixedPorts)
        Combo1->removeItem(Combo1->count() - 1);
    for (const qint16 number : above)
        Combo1->addItem(QStringLiteral("COM%1").arg(number));
    // Entries past the fixed ones may have shifted, so the choice is found again by its text. A
    // fixed entry, or no choice at all, kept its index and needs just the field's text back.
    if (chosen >= line::FixedPorts)
        Combo1->setCurrentIndex(Combo1->findText(chosenText));
    else
        Combo1->setEditText(field);
    for (int i = 0; i < Combo1->count(); ++i) {
        const auto number = line::comNumber(Combo1->itemText(i));
        const QString device = number ? line::portDescription(*number, settingsDir_) : QString();
        Combo1->setItemData(i, device.isEmpty() ? QStringLiteral("无设备") : device,
                            Qt::ToolTipRole);
    }
    showChosenPortName();
}

// Reads the device from the entry's tooltip data, so refreshPortList must have filled that first.
// With no entry chosen the tooltip is cleared, whatever the field shows.
void FrmMain::showChosenPortName() {
    const int chosen = Combo1->currentIndex();
    const auto number = chosen >= 0 ? line::comNumber(Combo1->itemText(chosen)) : std::nullopt;
    if (!number) {
        Combo1->setToolTip({});
        return;
    }
    // "USB Serial Port (COM23)" names its device already; a maker and product do not.
    const QString device = Combo1->itemData(chosen, Qt::ToolTipRole).toString();
    const QString name = line::portSystemName(*number, settingsDir_);
    QString tip = device;
    if (!name.isEmpty())
        tip = name.contains(device) ? name : QStringLiteral("%1 (%2)").arg(name, device);
    Combo1->setToolTip(tip);
}

// Runs once, after buildControls: a lookup by name gives null for a widget not yet built, and a
// second run would handle each click twice.
void FrmMain::wireEvents() {
    const auto button = [this](const char* name) {
        return qobject_cast<QPushButton*>(controls_.value(QString::fromLatin1(name)));
    };
    connect(button("comDoOnce"), &QPushButton::clicked, this, &FrmMain::comDoOnce_Click);
    connect(button("cmdOneM"), &QPushButton::clicked, this, &FrmMain::cmdOneM_Click);
    connect(button("cmdStopOnce"), &QPushButton::clicked, this, &FrmMain::cmdStopOnce_Click);
    connect(button("cmdReadRef"), &QPushButton::clicked, this, &FrmMain::cmdReadRef_Click);
    connect(button("cmdReadAdd"), &QPushButton::clicked, this, &FrmMain::cmdReadAdd_Click);
    connect(button("cmdChangeID"), &QPushButton::clicked, this, &FrmMain::cmdChangeID_Click);
    connect(button("cmdCom"), &QPushButton::clicked, this, &FrmMain::cmdCom_Click);
    // The index is copied into the lambda because the loop's binding is gone by the time of a
    // click.
    for (const auto& [index, read] : cmdREADS.elements())
        connect(read, &QPushButton::clicked, this, [this, i = index] { cmdREADS_Click(i); });
    for (const auto& [index, set] : cmdSet.elements())
        connect(set, &QPushButton::clicked, this, [this, i = index] { cmdSet_Click(i); });
    connect(Combo1, &QComboBox::activated, this, &FrmMain::Combo1_Click);
    connect(qobject_cast<PortList*>(Combo1), &PortList::opening, this, &FrmMain::refreshPortList);
    connect(&timer2_, &PollTimer::Timer, this, &FrmMain::Timer2_Timer);
    connect(qobject_cast<ClickLabel*>(controls_.value(QStringLiteral("lblurl"))),
            &ClickLabel::clicked, this, &FrmMain::lblurl_Click);
    port_.setOnComm([this] { exchange_.OnComm(); });
}

void FrmMain::Combo1_Click() {
    showChosenPortName();
    portSetup_.portChosen();
}

void FrmMain::cmdCom_Click() {
    portSetup_.save();
}

void FrmMain::lblurl_Click() {
    // The address is a constant; the shell opens it, no command line is built from it.
    QDesktopServices::openUrl(QUrl(ManualUrl));
}

// The text may wait in the box without being in its document, so read it back with text(), not
// toPlainText().
void FrmMain::setStateText(const QString& text) {
    txtState->showText(text);
}

void FrmMain::setCommandText(const QString& text) {
    setLineText(*txtCommand, text);
}

void FrmMain::bringToFront(Indicator indicator) {
    indicators_.bringToFront(indicator);
}

void FrmMain::setErrCounterText(const QString& text) {
    lblErrCounter->setText(text);
}

// Writes are applied in order, so the last one to a box wins. A BlackText write recolours an
// element of txtValue and ignores w.box.
void FrmMain::applyWrites(const std::vector<BoxWrite>& writes) {
    for (const BoxWrite& w : writes) {
        if (w.kind == BoxWrite::Kind::BlackText) {
            txtValue.with(w.index, [](QLineEdit& box) {
                // Every reply asks for black; a palette set again repaints the box for nothing.
                QPalette palette = box.palette();
                // A box that is black merely by inheritance fails the second test and gets the
                // colour set once; later replies then return here.
                if (palette.color(QPalette::Text) == Qt::black &&
                    palette.isBrushSet(palette.currentColorGroup(), QPalette::Text))
                    return;
                palette.setColor(QPalette::Text, Qt::black);
                box.setPalette(palette);
            });
            continue;
        }
        const auto setText = [&w](QLineEdit& box) { setLineText(box, w.text); };
        switch (w.box) {
        case Box::Value:
            txtValue.with(w.index, setText);
            break;
        case Box::SetValue:
            txtsetValue.with(w.index, setText);
            break;
        case Box::SetId:
            txtSetID.with(w.index, setText);
            break;
        case Box::StationId:
            setLineText(*txtStationID, w.text);
            break;
        }
    }
}

QString FrmMain::decimalPoint() const {
    return QLocale::system().decimalPoint();
}

void FrmMain::showDisplayArea() {
    PictureShow->setVisible(true);
}

void FrmMain::setStationText(const QString& text) {
    txtStationID->setText(text);
}

// Gives -1 while no entry is chosen, even when the field reads COM4.
int FrmMain::portIndex() const {
    return Combo1->currentIndex();
}

// setCurrentIndex does not emit activated, so the handler is called directly to give a choice made
// by code the same effects as the user's.
void FrmMain::choosePort(int position) {
    Combo1->setCurrentIndex(position);
    Combo1_Click();
}

QString FrmMain::portEntry(int position) const {
    return Combo1->itemText(position);
}

int FrmMain::baudIndex() const {
    return Combo2->currentIndex();
}

void FrmMain::chooseBaud(int position) {
    Combo2->setCurrentIndex(position);
}

QString FrmMain::baudEntry(int position) const {
    return Combo2->itemText(position);
}

} // namespace tlx
