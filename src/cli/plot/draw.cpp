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
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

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
            Text(kFrame.center(), Visible(s_.failure), Font(16), kFailureColour, Qt::AlignCenter);
        }
        Frame();
        Failing();  // over the frame, where the failing hour is the last one
        Caption();
        // The notes last, where they cover neither the curve nor any other text.
        for (const PendingNote& note : pending_) PlaceNote(note);
    }

private:
    double X(double hour) const { return kFrame.left() + hours_.Fraction(hour) * kFrame.width(); }
    // Infinite levels stand just beyond the edge of the plot area; NaN has no place (NaN).
    double Y(double level) const {
        if (std::isnan(level)) return level;
        return std::clamp(kFrame.bottom() - levels_.Fraction(level) * kFrame.height(), kFrame.top() - 4,
                          kFrame.bottom() + 4);
    }

    // A line of text laid out: what is shown of it, where it starts and the box it takes.
    struct Placed {
        QString shown;
        QPointF origin;
        QRectF box;
    };

    // Text within the width of the picture, cut with an ellipsis where it is longer.
    static Placed Layout(const QPointF& at, const QString& text, const QFont& font, Qt::Alignment align) {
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
        return {shown, QPointF(x, y),
                QRectF(x - 3, y - metrics.ascent() - 1, width + 6, metrics.ascent() + metrics.descent() + 2)};
    }

    void Draw(const Placed& text, const QFont& font, const QColor& colour) {
        // On a light ground of its own, so that no line runs through a label.
        p_.fillRect(text.box, QColor(255, 255, 255, 215));
        p_.setFont(font);
        p_.setPen(colour);
        p_.drawText(text.origin, text.shown);
    }

    void Text(const QPointF& at, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignBaseline) {
        const Placed placed = Layout(at, text, font, align);
        texts_.push_back(placed.box);
        Draw(placed, font, colour);
    }

    // A line drawn as a mark (the threshold, the first hour above it, ...), kept off by the notes.
    void Mark(const QPointF& a, const QPointF& b) {
        p_.drawLine(a, b);
        marks_.emplace_back(a, b);
    }

    // Whether a box meets the curve: one of its segments, or the band of an alternating rest.
    bool MeetsCurve(const QRectF& box) const {
        const QRectF r = box.adjusted(-1, -1, 1, 1);
        for (const QRectF& band : curveBands_) {
            if (r.intersects(band)) return true;
        }
        for (const QLineF& segment : curveSegments_) {
            if (SegmentMeets(segment, r)) return true;
        }
        return false;
    }

    // Liang and Barsky's clipping: whether any point of the segment lies in the box.
    static bool SegmentMeets(const QLineF& s, const QRectF& r) {
        double t0 = 0, t1 = 1;
        const double dx = s.dx(), dy = s.dy();
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {s.x1() - r.left(), r.right() - s.x1(), s.y1() - r.top(), r.bottom() - s.y1()};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
        return true;
    }

    using Places = std::vector<std::pair<QPointF, Qt::Alignment>>;
    struct PendingNote {
        Places places;
        QString text;
        QFont font;
        QColor colour;
    };

    void Note(Places places, const QString& text, const QFont& font, const QColor& colour) {
        pending_.push_back({std::move(places), text, font, colour});
    }

    // A note at the first of the places offered, then of the places inside the plot
    // area, then of those above and below it, where it covers no part of the curve,
    // no mark and no other text; where there is none, at the first place offered.
    void PlaceNote(const PendingNote& note) {
        Places all = note.places;
        for (double y = kFrame.top() + 24; y <= kFrame.bottom() - 8; y += 22) {
            all.emplace_back(QPointF(kFrame.left() + 8, y), Qt::AlignLeft | Qt::AlignBaseline);
            all.emplace_back(QPointF(kFrame.right() - 8, y), Qt::AlignRight | Qt::AlignBaseline);
            all.emplace_back(QPointF(kFrame.center().x(), y), Qt::AlignHCenter | Qt::AlignBaseline);
        }
        for (const double y : {kFrame.top() - 12, kFrame.bottom() + 52}) {
            all.emplace_back(QPointF(kFrame.right(), y), Qt::AlignRight | Qt::AlignBaseline);
            all.emplace_back(QPointF(kFrame.left(), y), Qt::AlignLeft | Qt::AlignBaseline);
        }
        const auto meets = [](const std::vector<QRectF>& boxes, const QRectF& box) {
            return std::any_of(boxes.begin(), boxes.end(), [&box](const QRectF& other) { return other.intersects(box); });
        };
        const auto free = [&](const QRectF& box) {
            if (!QRectF(0, 0, kWidth, kHeight).contains(box) || MeetsCurve(box)) return false;
            // Inside the plot area or wholly outside it, never across its frame.
            if (!kFrame.contains(box) && kFrame.intersects(box)) return false;
            if (meets(texts_, box)) return false;
            const QRectF r = box.adjusted(-1, -1, 1, 1);
            return std::none_of(marks_.begin(), marks_.end(), [&r](const QLineF& mark) { return SegmentMeets(mark, r); });
        };
        Placed chosen = Layout(all.front().first, note.text, note.font, all.front().second);
        for (const auto& [at, align] : all) {
            const Placed placed = Layout(at, note.text, note.font, align);
            if (free(placed.box)) {
                chosen = placed;
                break;
            }
        }
        texts_.push_back(chosen.box);
        Draw(chosen, note.font, note.colour);
    }

    void Title() {
        const ClickInput& in = s_.input;
        const QString title = QStringLiteral("Нач уровень %1 м, за 1 час поднимется на %2 %, %3 ч, порог %4 м")
                                  .arg(Visible(in.level), Visible(in.rise), Visible(in.hours), Visible(in.threshold));
        Text(QPointF(kFrame.left(), 30), title, Font(18, true), kTextColour);
        const QString axisTitle = levels_.logarithmic ? Message(_("Level, m (logarithmic scale)")) : Message(_("Level, m"));
        Text(QPointF(kFrame.left(), kFrame.top() - 12), axisTitle, Font(16), kTextColour);
        Text(QPointF(kFrame.center().x(), kFrame.bottom() + 52), Message(_("Hour")), Font(16), kTextColour,
             Qt::AlignHCenter | Qt::AlignBaseline);
    }

    void Grid() {
        // The level labels in the room left of the plot area: a smaller font where the
        // widest of them would reach into it.
        const double room = kFrame.left() - 18;
        QFont levelFont = Font(15);
        for (int pixels = 15; pixels > 8; --pixels) {
            levelFont = Font(pixels);
            const QFontMetricsF metrics(levelFont);
            double widest = 0;
            for (const Tick& tick : levels_.ticks)
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.text)));
            if (widest <= room) break;
        }
        for (const Tick& tick : levels_.ticks) {
            const double y = Y(tick.value);
            p_.setPen(QPen(kGridColour, 1));
            p_.drawLine(QPointF(kFrame.left(), y), QPointF(kFrame.right(), y));
            Text(QPointF(kFrame.left() - 8, y), QString::fromStdString(tick.text), levelFont, kTextColour,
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
        if (!hours_.broken) return;
        // The break of the hour axis: the frame open between the two parts, with two
        // slanted strokes at either end.
        const double left = kFrame.left() + kBreakAt * kFrame.width();
        const double right = kFrame.left() + kRestFrom * kFrame.width();
        for (const double y : {kFrame.top(), kFrame.bottom()}) {
            p_.fillRect(QRectF(QPointF(left + 1, y - 3), QPointF(right - 1, y + 3)), Qt::white);
            p_.setPen(QPen(kTextColour, 1.5));
            p_.drawLine(QPointF(left - 3, y + 6), QPointF(left + 3, y - 6));
            p_.drawLine(QPointF(right - 3, y + 6), QPointF(right + 3, y - 6));
        }
    }

    void Threshold() {
        if (std::isnan(s_.threshold)) return;
        const double y = Y(s_.threshold);
        QPen pen(kThresholdColour, 2, Qt::DashLine);
        p_.setPen(pen);
        Mark(QPointF(kFrame.left(), y), QPointF(kFrame.right(), y));
        // Along the line, above it where there is room, at the right end first.
        const QString text = Message(_("threshold %s m"), Visible(s_.input.threshold));
        Places places;
        for (const double x : {kFrame.right() - 6, kFrame.left() + 6, kFrame.center().x()}) {
            const Qt::Alignment side = x > kFrame.center().x() + 1 ? Qt::AlignRight
                                       : x < kFrame.center().x() - 1 ? Qt::AlignLeft
                                                                     : Qt::AlignHCenter;
            places.emplace_back(QPointF(x, y - 8), side | Qt::AlignBaseline);
            places.emplace_back(QPointF(x, y + 6), side | Qt::AlignTop);
        }
        Note(places, text, Font(16, true), kThresholdColour);
    }

    void Curve() {
        const double mainWidth = kFrame.width() * (hours_.broken ? kBreakAt : 1.0);
        const int64_t through = hours_.broken ? static_cast<int64_t>(hours_.breakAt) : s_.LastLevelHour();
        const std::vector<Column> columns = Columns(s_, static_cast<int>(mainWidth), through);
        QPolygonF line;
        const bool perHour = !columns.empty() && columns.back().last == through &&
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
        for (qsizetype i = 0; i + 1 < line.size(); ++i) curveSegments_.emplace_back(line[i], line[i + 1]);
        if (line.size() == 1) curveSegments_.emplace_back(line[0], line[0]);
        const auto segment = [this](const QPointF& a, const QPointF& b) {
            p_.drawLine(a, b);
            curveSegments_.emplace_back(a, b);
        };
        const auto band = [&](double left, double right, double top, double bottom) {
            QColor fill = kCurveColour;
            fill.setAlpha(60);
            p_.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), fill);
            curveBands_.emplace_back(QPointF(left, top), QPointF(right, bottom));
            segment(QPointF(left, top), QPointF(right, top));
            segment(QPointF(left, bottom), QPointF(right, bottom));
        };
        if (bandFrom < columns.size()) {
            const double left = ColumnX(columns[bandFrom]);
            const double right = X(static_cast<double>(through));
            const double top = Y(columns[bandFrom].high);
            const double bottom = Y(columns[bandFrom].low);
            if (!line.isEmpty()) segment(line.back(), QPointF(left, top));
            band(left, right, top, bottom);
        }
        if (hours_.broken) {
            // Past the break the settled rest: its level, or the band between its two levels.
            const double left = kFrame.left() + kRestFrom * kFrame.width();
            const double right = X(static_cast<double>(s_.lastHour));
            const double a = Y(s_.LevelAt(s_.lastHour));
            const double b = Y(s_.LevelAt(s_.lastHour - 1));
            if (s_.settled == Settled::Alternating) {
                band(left, right, std::min(a, b), std::max(a, b));
            } else {
                segment(QPointF(left, a), QPointF(right, a));
            }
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
        const int64_t from = SettledFrom(s_);
        if (from < 0) return;
        const auto level = [this](int64_t hour) {
            return QString::fromStdString(LevelToText(s_.LevelAt(hour), 2, s_.format));
        };
        const QString hour = QString::number(from);
        const QString text = s_.settled == Settled::FixedPoint
                                 ? Message(_("from hour %s the level stays at %s m"), hour, level(from))
                                 : Message(_("from hour %s the level alternates between %s and %s m"), hour, level(from),
                                           level(from + 1));
        const double x = X(static_cast<double>(from));
        p_.setPen(QPen(kNoteColour, 1, Qt::DotLine));
        Mark(QPointF(x, kFrame.top()), QPointF(x, kFrame.bottom()));
        // Beside its dotted line, at the bottom or the top of the plot area.
        const bool left = x > kFrame.center().x();
        const double textX = left ? x - 6 : x + 6;
        const Qt::Alignment side = left ? Qt::AlignRight : Qt::AlignLeft;
        Note({{QPointF(textX, kFrame.bottom() - 12), side | Qt::AlignBaseline},
              {QPointF(textX, kFrame.top() + 24), side | Qt::AlignBaseline}},
             text, Font(16), kNoteColour);
    }

    void FirstAbove() {
        if (s_.firstAbove == 0) return;
        const double x = X(s_.firstAbove);
        const double y = Y(s_.LevelAt(s_.firstAbove));
        p_.setPen(QPen(kAboveColour, 1.5, Qt::DashLine));
        Mark(QPointF(x, kFrame.bottom()), QPointF(x, y));
        p_.setPen(QPen(kAboveColour, 2.5));
        p_.setBrush(Qt::white);
        p_.drawEllipse(QPointF(x, y), 6, 6);
        texts_.emplace_back(x - 8, y - 8, 16, 16);  // the ring, kept free of the notes
        const bool left = x > kFrame.center().x();
        const Qt::Alignment side = left ? Qt::AlignRight : Qt::AlignLeft;
        const double textX = left ? x - 10 : x + 10;
        Places places;
        // Beside the mark, above it first, then ever farther above and below it.
        places.emplace_back(QPointF(textX, std::clamp(y - 14, kFrame.top() + 24, kFrame.bottom() - 8)),
                            side | Qt::AlignBaseline);
        for (double dy = 24; dy < kFrame.height(); dy += 26) {
            for (const double at : {y + dy, y - dy - 14}) {
                if (at >= kFrame.top() + 24 && at <= kFrame.bottom() - 8)
                    places.emplace_back(QPointF(textX, at), side | Qt::AlignBaseline);
            }
        }
        Note(places, Message(_("hour %s: first above the threshold"), QString::fromStdString(CountToText(s_.firstAbove))),
             Font(16, true), kAboveColour);
    }

    void Failing() {
        if (!s_.failingHour) return;
        const double x = X(static_cast<double>(*s_.failingHour));
        p_.setPen(QPen(kFailureColour, 2));
        Mark(QPointF(x, kFrame.top()), QPointF(x, kFrame.bottom()));
        // A cross at the top, where the level would have gone beyond the range shown.
        p_.drawLine(QPointF(x - 6, kFrame.top() - 6), QPointF(x + 6, kFrame.top() + 6));
        p_.drawLine(QPointF(x - 6, kFrame.top() + 6), QPointF(x + 6, kFrame.top() - 6));
        const bool left = x > kFrame.center().x();
        const Qt::Alignment align = (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBaseline;
        const double textX = left ? x - 8 : x + 8;
        Places places;
        for (double y = kFrame.top() + 24; y <= kFrame.bottom() - 8; y += 22) places.emplace_back(QPointF(textX, y), align);
        Note(places, Message(_("hour %s: %s"), QString::number(*s_.failingHour), Visible(s_.failure)), Font(16, true),
             kFailureColour);
    }

    // The two result lines under the hour axis, each wrapped at word boundaries (or
    // within a word longer than a line) to the width of the picture; a smaller font
    // where they would not fit the room there, and only text too long for the smallest
    // is cut at its end.
    void Caption() {
        const std::array<std::string, 2> results = ResultLines(s_.result);
        const QString lines[] = {Visible(results[0]), Visible(results[1])};
        const double left = kFrame.left();
        const double width = kWidth - 10 - left;
        const double top = kFrame.bottom() + 60;   // below the hour axis' title
        const double bottom = kHeight - 6;
        for (int pixels = 18;; --pixels) {
            const QFont font = Font(pixels);
            const QFontMetricsF metrics(font);
            std::vector<QString> wrapped;
            for (const QString& line : lines) {
                for (const QString& piece : Wrapped(line, font, width)) wrapped.push_back(piece);
            }
            const double lineHeight = metrics.lineSpacing();
            const double needed = lineHeight * static_cast<double>(wrapped.size());
            if (needed > bottom - top && pixels > 9) continue;
            const size_t fit = std::max<size_t>(1, static_cast<size_t>((bottom - top) / lineHeight));
            if (wrapped.size() > fit) {
                wrapped.resize(fit);
                wrapped.back() = metrics.elidedText(wrapped.back() + QStringLiteral("…"), Qt::ElideRight, width);
            }
            double y = bottom - lineHeight * static_cast<double>(wrapped.size()) + metrics.ascent();
            for (const QString& piece : wrapped) {
                Text(QPointF(left, y), piece, font, kTextColour);
                y += lineHeight;
            }
            return;
        }
    }

    // A line broken at word boundaries, or within a word longer than `width`.
    static std::vector<QString> Wrapped(const QString& text, const QFont& font, double width) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        std::vector<QString> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (lines.empty()) lines.emplace_back();
        return lines;
    }

    QPainter& p_;
    const Series& s_;
    Axis hours_;
    Axis levels_;
    std::vector<QLineF> curveSegments_;  // the curve as drawn, for the notes to keep off
    std::vector<QRectF> curveBands_;
    std::vector<QLineF> marks_;          // the lines of the marks
    std::vector<QRectF> texts_;          // every text drawn so far
    std::vector<PendingNote> pending_;   // the notes to place once everything else is drawn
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
        const std::array<std::string, 2> results = ResultLines(series.result);
        generator.setDescription(Visible(results[0] + " / " + results[1]));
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
    // A short write says nothing of its cause: the rest is written again until the
    // system refuses it, and its refusal (strerror's text: "No space left on device",
    // "File too large") is the message, as for every other write of the program.
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            error = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                         : std::string(_("the file could not be written whole"));
            file.cancelWriting();
            return false;
        }
        written += static_cast<qsizetype>(n);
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
