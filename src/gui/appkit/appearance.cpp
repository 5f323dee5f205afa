#include "appearance.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>

#include "png_icon_engine.h"

namespace appkit {

QFont WindowFont() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      font.family()});
    return font;
}

QIcon MainIcon() {
    auto* engine = new PngIconEngine;
    QDirIterator it(QStringLiteral(":/MAINICON"));
    while (it.hasNext()) {
        it.next();
        bool isSize = false;
        const int size = it.fileInfo().baseName().toInt(&isSize);
        if (isSize) engine->AddPicture(it.filePath(), size);
    }
    return QIcon(engine);
}

}  // namespace appkit
