#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>

namespace appkit {

// An icon made of square PNG pictures in several sizes, each read only when a pixmap of
// about its size is first asked for, and read as PNG without probing image format plugins.
class PngIconEngine : public QIconEngine {
public:
    void AddPicture(const QString& path, int size);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override { return pictures_.isEmpty(); }

private:
    struct Picture {
        int size = 0;
        QString path;
        QPixmap pixmap;  // read on first use
    };
    // The smallest picture at least as large as `size`, or the largest.
    Picture* Best(const QSize& size);

    QList<Picture> pictures_;
};

}  // namespace appkit
