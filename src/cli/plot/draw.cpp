// The plot module: paints a Series with QPainter into a QImage (PNG) or a QSvgGenerator (SVG).

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <bit>
#include <cmath>

#include "messages.h"
#include "plot/module.h"

namespace wl::plot {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const QRectF kFrame(QPointF(120, 70), QPointF(1245, 560));  // the plot area

// Colours the curve and the marks are told apart by (the tests look for them too).
const QColor kCurveColour(0x1f, 0x77, 0xb4);
const QColor kThresholdColour(0xe6, 0x7e, 0x22);
const QColor kAboveColour(0x2c, 0xa0, 0x2c);
const QColor kFailureColour(0xd6, 0x27, 0x28);
const QColor kGridColour(0xdd, 0xdd, 0xdd);
const QColor kTextColour(0x22, 0x22, 0x22);
const QColor kNoteColour(0x55, 0x55, 0x55);

// Typed text is shown as it is: control characters as their visible pictures, so that
// nothing in it acts on the layout or the file format.
QString Visible(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : shown) {
        if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f) c = QChar(0x2421);
    }
    return shown;
}

// A text of the picture's own in the user's language, with the texts given in its places.
// The texts that the window fixes (its labels in the title, the result lines of the
// caption, a failure's message) are never translated.
QString Message(const char* pattern, const QString& a = {}, const QString& b = {}, const QString& c = {}) {
    const std::string first = a.toStdString(), second = b.toStdString(), third = c.toStdString();
    return QString::fromStdString(messages::Fill(pattern, {first, second, third}));
}

QFont Font(double pixels, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

class Picture {
public:
    Picture(QPainter& painter, const Series& series)
        : p_(painter), s_(series), hours_(HourAxis(series, 8)), levels_(LevelAxis(series, 10)) {}

    void Paint() {
        p_.setRenderHint(QPainter::Antialiasing);
        p_.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
        Title();
        Grid();
        if (s_.read) {
            Curve();
            Threshold();
            FirstAbove();
        } else {
            Note(kFrame.center(), Visible(s_.failure), kFailureColour, Qt::AlignCenter);
        }
        Frame();
        Failing();  // over the frame, where the failing hour is the last one
        Caption();
    }

private:
    double X(double hour) const { return kFrame.left() + hours_.Fraction(hour) * kFrame.width(); }
    // Infinite levels stand just beyond the edge of the plot area; NaN has no place (NaN).
    double Y(double level) const {
        if (std::isnan(level)) return level;
        return std::clamp(kFrame.bottom() - levels_.Fraction(level) * kFrame.height(), kFrame.top() - 4,
                          kFrame.bottom() + 4);
    }

    // Text within the width of the picture, cut with an ellipsis where it is longer.
    void Text(const QPointF& at, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignBaseline) {
        p_.setFont(font);
        p_.setPen(colour);
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, kWidth - 20);
        const double width = metrics.horizontalAdvance(shown);
        double x = at.x();
        if (align & Qt::AlignRight) x -= width;
        if (align & Qt::AlignHCenter) x -= width / 2;
        x = std::clamp(x, 10.0, std::max(10.0, kWidth - 10 - width));
        double y = at.y();
        if (align & Qt::AlignVCenter) y += (metrics.ascent() - metrics.descent()) / 2;
        if (align & Qt::AlignTop) y += metrics.ascent();
        // On a light ground of its own, so that no line runs through a label.
        p_.fillRect(QRectF(x - 3, y - metrics.ascent() - 1, width + 6, metrics.ascent() + metrics.descent() + 2),
                    QColor(255, 255, 255, 215));
        p_.drawText(QPointF(x, y), shown);
    }

    void Note(const QPointF& at, const QString& text, const QColor& colour, Qt::Alignment align) {
        Text(at, text, Font(16), colour, align);
    }

    void Title() {
        const ClickInput& in = s_.input;
        const QString title = QStringLiteral("Нач уровень %1 м, за 1 час поднимется на %2 %, %3 ч, порог %4 м")
                                  .arg(Visible(in.Edit1), Visible(in.Edit2), Visible(in.Edit3), Visible(in.Edit4));
        Text(QPointF(kFrame.left(), 30), title, Font(18, true), kTextColour);
        const QString axisTitle = levels_.logarithmic ? Message(_("Level, m (logarithmic scale)")) : Message(_("Level, m"));
        Text(QPointF(kFrame.left(), kFrame.top() - 12), axisTitle, Font(16), kTextColour);
        Text(QPointF(kFrame.center().x(), kFrame.bottom() + 52), Message(_("Hour")), Font(16), kTextColour,
             Qt::AlignHCenter | Qt::AlignBaseline);
    }

    void Grid() {
        p_.setPen(QPen(kGridColour, 1));
        for (const Tick& tick : levels_.ticks) {
            const double y = Y(tick.value);
            p_.setPen(QPen(kGridColour, 1));
            p_.drawLine(QPointF(kFrame.left(), y), QPointF(kFrame.right(), y));
            Text(QPointF(kFrame.left() - 8, y), QString::fromStdString(tick.text), Font(15), kTextColour,
                 Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const Tick& tick : hours_.ticks) {
            const double x = X(tick.value);
            p_.setPen(QPen(kGridColour, 1));
            p_.drawLine(QPointF(x, kFrame.top()), QPointF(x, kFrame.bottom()));
            Text(QPointF(x, kFrame.bottom() + 8), QString::fromStdString(tick.text), Font(15), kTextColour,
                 Qt::AlignHCenter | Qt::AlignTop);
        }
    }

    void Frame() {
        p_.setPen(QPen(kTextColour, 1.5));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(kFrame);
    }

    void Threshold() {
        if (std::isnan(s_.threshold)) return;
        const double y = Y(s_.threshold);
        QPen pen(kThresholdColour, 2, Qt::DashLine);
        p_.setPen(pen);
        p_.drawLine(QPointF(kFrame.left(), y), QPointF(kFrame.right(), y));
        const bool roomAbove = y - kFrame.top() > 24;
        Text(QPointF(kFrame.right() - 6, roomAbove ? y - 6 : y + 6),
             Message(_("threshold %s m"), Visible(s_.input.Edit4)), Font(16, true),
             kThresholdColour, Qt::AlignRight | (roomAbove ? Qt::AlignBaseline : Qt::AlignTop));
    }

    void Curve() {
        const std::vector<Column> columns = Columns(s_, static_cast<int>(kFrame.width()));
        QPolygonF line;
        const bool perHour = !columns.empty() && columns.back().last == s_.LastLevelHour() &&
                             columns.back().last + 1 == static_cast<int64_t>(columns.size());
        // Columns that lie wholly in an alternating rest are drawn as the band between the
        // two levels rather than as a line up and down in every column.
        size_t bandFrom = columns.size();
        if (!perHour && s_.settled == Settled::Alternating) {
            const int64_t rest = static_cast<int64_t>(s_.stepped.size());
            bandFrom = 0;
            while (bandFrom < columns.size() && columns[bandFrom].first < rest) ++bandFrom;
        }
        if (perHour) {
            for (const Column& c : columns) {
                if (!std::isnan(c.low)) line << QPointF(X(static_cast<double>(c.first)), Y(c.low));
            }
        } else {
            // One pixel column's lowest and highest level, in the order that joins the
            // previous column the shorter way, so that every peak stays in the line.
            for (size_t i = 0; i < bandFrom; ++i) {
                if (std::isnan(columns[i].low)) continue;
                const double x = ColumnX(columns[i]);
                const double low = Y(columns[i].low);
                const double high = Y(columns[i].high);
                const double previous = line.isEmpty() ? low : line.back().y();
                if (std::fabs(previous - low) <= std::fabs(previous - high)) {
                    line << QPointF(x, low) << QPointF(x, high);
                } else {
                    line << QPointF(x, high) << QPointF(x, low);
                }
            }
        }
        p_.setPen(QPen(kCurveColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(Qt::NoBrush);
        // In pieces that share their end points: one stroke of a line that goes up and
        // down thousands of times costs the painter a second or more, pieces of it a few
        // milliseconds.
        constexpr qsizetype kPiece = 64;
        for (qsizetype from = 0; from + 1 < line.size(); from += kPiece) p_.drawPolyline(line.mid(from, kPiece + 1));
        if (bandFrom < columns.size()) {
            const double left = ColumnX(columns[bandFrom]);
            const double right = X(static_cast<double>(s_.lastHour));
            const double top = Y(columns[bandFrom].high);
            const double bottom = Y(columns[bandFrom].low);
            QColor fill = kCurveColour;
            fill.setAlpha(60);
            p_.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), fill);
            if (!line.isEmpty()) p_.drawLine(line.back(), QPointF(left, top));
            p_.drawLine(QPointF(left, top), QPointF(right, top));
            p_.drawLine(QPointF(left, bottom), QPointF(right, bottom));
        }
        if (perHour && columns.size() <= 60) {
            p_.setBrush(kCurveColour);
            p_.setPen(Qt::NoPen);
            for (const QPointF& point : line) p_.drawEllipse(point, 3, 3);
        }
        SettledNote();
    }

    // A column stands at its middle hour, so that each of its hours is within half a column of it.
    double ColumnX(const Column& column) const { return X(static_cast<double>(column.first + column.last) / 2); }

    // Where the rest of the hours repeats, the picture says so, from the first hour of
    // the repetition on.
    void SettledNote() {
        if (s_.settled == Settled::No) return;
        const size_t last = s_.stepped.size() - 1;
        const auto same = [this](size_t a, size_t b) {
            return std::bit_cast<uint64_t>(s_.stepped[a]) == std::bit_cast<uint64_t>(s_.stepped[b]);
        };
        size_t from = last - 1;
        if (s_.settled == Settled::Alternating && from >= 1 && same(from - 1, last)) --from;
        const auto level = [this](size_t hour) { return QString::fromStdString(LevelToText(s_.stepped[hour], 2, s_.format)); };
        const QString hour = QString::number(from);
        const QString text = s_.settled == Settled::FixedPoint
                                 ? Message(_("from hour %s the level stays at %s m"), hour, level(from))
                                 : Message(_("from hour %s the level alternates between %s and %s m"), hour, level(from),
                                           level(from + 1));
        const double x = X(static_cast<double>(from));
        p_.setPen(QPen(kNoteColour, 1, Qt::DotLine));
        p_.drawLine(QPointF(x, kFrame.top()), QPointF(x, kFrame.bottom()));
        const bool left = x > kFrame.center().x();
        Note(QPointF(left ? x - 6 : x + 6, kFrame.bottom() - 12), text, kNoteColour,
             (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBaseline);
    }

    void FirstAbove() {
        if (s_.firstAbove == 0) return;
        const double x = X(s_.firstAbove);
        const double y = Y(s_.LevelAt(s_.firstAbove));
        p_.setPen(QPen(kAboveColour, 1.5, Qt::DashLine));
        p_.drawLine(QPointF(x, kFrame.bottom()), QPointF(x, y));
        p_.setPen(QPen(kAboveColour, 2.5));
        p_.setBrush(Qt::white);
        p_.drawEllipse(QPointF(x, y), 6, 6);
        const bool left = x > kFrame.center().x();
        const double labelY = std::clamp(y - 14, kFrame.top() + 40, kFrame.bottom() - 40);
        Text(QPointF(left ? x - 10 : x + 10, labelY),
             Message(_("hour %s: first above the threshold"), QString::fromStdString(CountToText(s_.firstAbove))),
             Font(16, true), kAboveColour, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBaseline);
    }

    void Failing() {
        if (!s_.failingHour) return;
        const double x = X(static_cast<double>(*s_.failingHour));
        p_.setPen(QPen(kFailureColour, 2));
        p_.drawLine(QPointF(x, kFrame.top()), QPointF(x, kFrame.bottom()));
        // A cross at the top, where the level would have gone beyond the range shown.
        p_.drawLine(QPointF(x - 6, kFrame.top() - 6), QPointF(x + 6, kFrame.top() + 6));
        p_.drawLine(QPointF(x - 6, kFrame.top() + 6), QPointF(x + 6, kFrame.top() - 6));
        const bool left = x > kFrame.center().x();
        const Qt::Alignment align = (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBaseline;
        const double textX = left ? x - 8 : x + 8;
        Text(QPointF(textX, kFrame.top() + 24), Message(_("hour %s: %s"), QString::number(*s_.failingHour), Visible(s_.failure)),
             Font(16, true), kFailureColour, align);
    }

    void Caption() {
        const std::string line10 = "За " + s_.result.Label10.value_or("неизвестно");
        const std::string line12 = "Через " + s_.result.Label12.value_or("неизвестно");
        Text(QPointF(kFrame.left(), kHeight - 50), Visible(line10), Font(18), kTextColour);
        Text(QPointF(kFrame.left(), kHeight - 20), Visible(line12), Font(18), kTextColour);
    }

    QPainter& p_;
    const Series& s_;
    Axis hours_;
    Axis levels_;
};

bool Draw(const Series& series, cli::PictureKind kind, const std::string& path, std::string& error) {
    // Text needs Qt's font database, and that a GUI application: one on the offscreen
    // platform, which needs no display, chosen on its command line and not in the environment.
    // Qt's own notes (a missing runtime folder and the like) are not the program's
    // output: standard error keeps only the program's messages.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 3;
    static char arg0[] = "waterlevel-calc", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    std::unique_ptr<QGuiApplication> application;
    if (QGuiApplication::instance() == nullptr) application = std::make_unique<QGuiApplication>(argc, argv);

    // The whole picture in memory first: neither the SVG generator nor the PNG writer
    // reports a short write, so the bytes are written here and their count checked.
    QByteArray bytes;
    if (kind == cli::PictureKind::Svg) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(kWidth, kHeight));
        generator.setViewBox(QRect(0, 0, kWidth, kHeight));
        generator.setResolution(96);
        generator.setTitle(QStringLiteral("Уровень воды Ксарти Тилмарн"));
        generator.setDescription(Visible("За " + series.result.Label10.value_or("неизвестно") + " / Через " +
                                         series.result.Label12.value_or("неизвестно")));
        QPainter painter(&generator);
        Picture(painter, series).Paint();
        painter.end();
    } else {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        Picture(painter, series).Paint();
        painter.end();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            error = _("the PNG could not be made");
            return false;
        }
    }

    // A temporary file in the same folder that takes the name only once it is whole
    // and on the disk; on any failure it is removed and an existing file stays.
    // Qt names files in Unicode: a name whose bytes it cannot keep would be written
    // under another name, so it is refused.
    const QByteArray pathBytes = QByteArray::fromStdString(path);
    const QString name = QFile::decodeName(pathBytes);
    if (QFile::encodeName(name) != pathBytes) {
        error = _("the file name is not valid UTF-8");
        return false;
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                     : std::string(_("the file could not be written whole"));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace

}  // namespace wl::plot

extern "C" __attribute__((visibility("default"))) bool waterlevel_plot_draw(const wl::plot::Series& series,
                                                                            wl::cli::PictureKind kind,
                                                                            const std::string& path,
                                                                            std::string& error) {
    return wl::plot::Draw(series, kind, path, error);
}
