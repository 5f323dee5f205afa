// The reference for the start-up timing: a bare Qt Widgets window with one label, started
// as the program starts (no command line for Qt, no scaling).

#include <QApplication>
#include <QLabel>

int main(int, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    QApplication app(argc, args);
    QLabel label(QStringLiteral("Уровень воды"));
    label.show();
    return app.exec();
}
