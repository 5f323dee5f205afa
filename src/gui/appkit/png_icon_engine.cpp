#include "png_icon_engine.h"

#include <algorithm>

#include <QImageReader>
#include <QPainter>

namespace appkit {

void PngIconEngine::AddPicture(const QString& path, int size) {
    pictures_.append(Picture{size, path, QPixmap()});
    std::sort(pictures_.begin(), pictures_.end(), [](const Picture& a, const Picture& b) { return a.size < b.size; });
}

PngIconEngine::Picture* PngIconEngine::Best(const QSize& size) {
    if (pictures_.isEmpty()) return nullptr;
    const int wanted = std::max(size.width(), size.height());
    for (Picture& picture : pictures_)
        if (picture.size >= wanted) return &picture;
    return &pictures_.last();
}

QPixmap PngIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    Picture* picture = Best(size);
    if (picture == nullptr) return {};
    if (picture->pixmap.isNull()) {
        QImageReader reader(picture->path, "png");
        reader.setAutoDetectImageFormat(false);
        picture->pixmap = QPixmap::fromImage(reader.read());
    }
    if (picture->pixmap.size() == size || picture->pixmap.isNull()) return picture->pixmap;
    return picture->pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void PngIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
}

QSize PngIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const Picture* picture = Best(size);
    if (picture == nullptr) return {};
    const int side = std::min({picture->size, size.width(), size.height()});
    return {side, side};
}

QList<QSize> PngIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const Picture& picture : pictures_) sizes.append(QSize(picture.size, picture.size));
    return sizes;
}

QIconEngine* PngIconEngine::clone() const { return new PngIconEngine(*this); }

QString PngIconEngine::key() const { return QStringLiteral("appkit.png"); }

}  // namespace appkit
