/*
 * Builds the application, the port and the message boxes, hands them to the main window and runs
 * the event loop. The window is declared last, so it is destroyed before the objects it uses.
 */
#include "app/settings_folder.h"
#include "comm_control/qt_comm_control.h"
#include "ui/fonts.h"
#include "ui/frm_main.h"
#include "ui/qt_message_boxes.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tlx3097"));
    tlx::registerFontSubstitutions();
    QApplication::setFont(tlx::windowFont());

    const QString settingsDir = tlx::settingsFolder(QCoreApplication::applicationDirPath());
    tlx::QtCommControl port(settingsDir);
    tlx::QtMessageBoxes boxes;
    tlx::FrmMain window(port, boxes, settingsDir);
    // Set before load(), so that a box shown while loading already has its owner.
    boxes.setOwner(&window);
    window.load();

    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
