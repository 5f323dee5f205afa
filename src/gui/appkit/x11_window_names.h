#pragma once

// The names the window system is given for the program's windows: the window class
// (WM_CLASS, instance and class) and the title. Where Qt's X11 platform writes them
// otherwise than the program, they are written again on X; elsewhere the writers do
// nothing.

#include <QString>

class QApplication;

namespace appkit {

// The window class (WM_CLASS) for an application title: the title where its Latin-1
// string can carry it (printable Latin-1 characters), else "waterlevel".
QString WindowClassFor(const QString& title);

// Writes `windowClass` in Latin-1 as the class of every top-level window `app` creates,
// for a class that is not ASCII (Qt writes it in UTF-8).
void InstallWindowClassWriter(QApplication& app, const QString& windowClass);

// Writes the names of every top-level window without a title again, empty, each time
// it is about to be shown (Qt shows the application name in their place).
void InstallEmptyTitleWriter(QApplication& app);

}  // namespace appkit
