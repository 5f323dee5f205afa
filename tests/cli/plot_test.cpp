// waterlevel-calc --plot as a user runs it: the picture read back as XML and mapped
// back to the levels that --trace prints, the marks where they belong, the files it
// leaves (and does not leave) behind.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "text_files.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

const char* const kProgram = WATERLEVEL_CALC_PROGRAM;

// The colours the picture tells its parts by.
const QString kCurve = "#1f77b4";
const QString kThreshold = "#e67e22";
const QString kAbove = "#2ca02c";
const QString kFailure = "#d62728";
const QString kGrid = "#dddddd";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) { return wl::test::ReadFile(path.string()); }

// A folder of its own for each test, removed with what is left in it.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/waterlevel-plot-test-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// Runs the program in the C locale (or `locale`) with the environment given on top; with
// `fileSizeLimit` the files it writes cannot grow beyond that many bytes.
Outcome RunCalc(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv = {},
            std::optional<rlim_t> fileSizeLimit = std::nullopt, const std::string& locale = "C") {
    wl::test::ChildOptions options;
    options.in = wl::test::Stream::File("/dev/null");
    std::vector<std::string> env = wl::test::EnvironmentInLocale(locale);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    options.environment = std::move(env);
    options.fileSizeLimit = fileSizeLimit;
    options.timeoutMs = 60000;   // only a program that hangs reaches it (then the test says so)
    const wl::test::ChildResult ended = wl::test::RunChild(kProgram, arguments, std::move(options));
    Outcome run;
    EXPECT_TRUE(ended.started) << ended.why;
    if (ended.started) {
        EXPECT_TRUE(ended.Exited()) << "the program did not exit by itself: " << ended.How();
        run.status = ended.Status();
    }
    run.out = ended.out;
    run.err = ended.err;
    return run;
}

using wl::test::Lines;

// The levels of --trace: hour 0 is the initial level (read back from a one-hour-less
// run is not needed: it is given), then one per row.
std::vector<double> TraceLevels(const std::string& out, double initial) {
    std::vector<double> levels = {initial};
    for (const std::string& line : Lines(out)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        const size_t a = line.find(',');
        const size_t b = line.rfind(',');
        levels.push_back(std::strtod(line.substr(a + 1, b - a - 1).c_str(), nullptr));
    }
    return levels;
}

// --- The picture, read back ---

struct Point {
    double x = 0;
    double y = 0;
};

struct Shape {
    QString stroke;  // of the nearest group
    QString fill;
    std::vector<Point> points;  // a polyline's points, or a circle's centre
    double radius = 0;
};

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool Contains(const Point& p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    // Whether any point of the segment a-b lies in the box (the segment sampled finely).
    bool Meets(const Point& a, const Point& b) const {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = std::max(1, static_cast<int>(length * 4));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            if (Contains({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)})) return true;
        }
        return false;
    }
};

struct Label {
    Point at;
    std::string text;
    Box box;   // the light ground drawn under it
};

struct Picture {
    bool wellFormed = false;
    std::string error;
    std::vector<Shape> lines;    // polylines
    std::vector<Shape> circles;
    std::vector<Label> texts;
    std::vector<Box> bands;      // filled rectangles in the curve's colour

    std::vector<const Shape*> Lines(const QString& stroke) const {
        std::vector<const Shape*> found;
        for (const Shape& s : lines) {
            if (s.stroke == stroke) found.push_back(&s);
        }
        return found;
    }
    const Label* Text(const std::string& part) const {
        for (const Label& t : texts) {
            if (t.text.find(part) != std::string::npos) return &t;
        }
        return nullptr;
    }
};

std::vector<Point> ParsePoints(const QString& text) {
    std::vector<Point> points;
    for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        if (xy.size() == 2) points.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    return points;
}

// Reads the SVG with Qt's XML reader: every element must be well-formed, and the
// transforms must all be the identity, so coordinates are the picture's pixels.
Picture ReadSvg(const fs::path& path) {
    Picture picture;
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        picture.error = "cannot open";
        return picture;
    }
    QXmlStreamReader xml(&file);
    std::vector<std::pair<QString, QString>> groups;  // stroke, fill
    bool svgRoot = false;
    bool textLast = false;  // no other drawing since the last text
    Box ground;             // the last light ground, drawn under the text that follows it
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attributes = xml.attributes();
            const QString name = xml.name().toString();
            if (name == "svg") svgRoot = true;
            const QString transform = attributes.value("transform").toString();
            if (!transform.isEmpty() && transform != "matrix(1,0,0,1,0,0)") {
                picture.error = "transform " + transform.toStdString();
            }
            if (name == "g") {
                groups.emplace_back(attributes.value("stroke").toString(), attributes.value("fill").toString());
            } else if (name == "polyline") {
                picture.lines.push_back({groups.empty() ? "" : groups.back().first, "",
                                         ParsePoints(attributes.value("points").toString()), 0});
            } else if (name == "circle") {
                picture.circles.push_back({groups.empty() ? "" : groups.back().first,
                                           groups.empty() ? "" : groups.back().second,
                                           {{attributes.value("cx").toDouble(), attributes.value("cy").toDouble()}},
                                           attributes.value("r").toDouble()});
            } else if (name == "rect") {
                const Box box{attributes.value("x").toDouble(), attributes.value("y").toDouble(),
                              attributes.value("width").toDouble(), attributes.value("height").toDouble()};
                const QString fill = groups.empty() ? "" : groups.back().second;
                if (fill == "#ffffff") ground = box;
                if (fill == kCurve) picture.bands.push_back(box);
            } else if (name == "text") {
                // A line of text comes in pieces, one per run of a script (Cyrillic,
                // Latin, digits): pieces on the same baseline with nothing drawn between join.
                const Point at{attributes.value("x").toDouble(), attributes.value("y").toDouble()};
                const std::string text = xml.readElementText().toStdString();
                if (textLast && picture.texts.back().at.y == at.y && picture.texts.back().at.x < at.x) {
                    picture.texts.back().text += text;
                } else {
                    picture.texts.push_back({at, text, ground});
                }
                textLast = true;
            }
            if (name != "text" && name != "g" && name != "rect") textLast = false;
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("g") && !groups.empty()) {
            groups.pop_back();
        }
    }
    if (xml.hasError()) {
        picture.error = xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber());
    }
    picture.wellFormed = !xml.hasError() && svgRoot;
    return picture;
}

// A tick label's value: the program's level text (the decimal separator given, E for
// the exponent), or 10 with the exponent in superscript digits.
std::optional<double> TickValue(std::string text, char decimalSeparator, char thousandSeparator) {
    static const std::map<std::string, char> kSuperscripts = {
        {"⁰", '0'}, {"¹", '1'}, {"²", '2'}, {"³", '3'}, {"⁴", '4'}, {"⁵", '5'},
        {"⁶", '6'}, {"⁷", '7'}, {"⁸", '8'}, {"⁹", '9'}, {"⁻", '-'}};
    // m·10ⁿ: the mantissa in the level text, then the power of ten.
    if (const size_t dot = text.find("·"); dot != std::string::npos) {
        const auto mantissa = TickValue(text.substr(0, dot), decimalSeparator, thousandSeparator);
        const auto power = TickValue(text.substr(dot + std::string("·").size()), decimalSeparator, thousandSeparator);
        if (!mantissa || !power || text.compare(dot + std::string("·").size(), 2, "10") != 0) return std::nullopt;
        return *mantissa * *power;
    }
    if (text.rfind("10", 0) == 0 && text.size() > 2 && static_cast<unsigned char>(text[2]) >= 0x80) {
        std::string exponent;
        for (size_t i = 2; i < text.size();) {
            bool matched = false;
            for (const auto& [glyph, digit] : kSuperscripts) {
                if (text.compare(i, glyph.size(), glyph) == 0) {
                    exponent += digit;
                    i += glyph.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) return std::nullopt;
        }
        return std::pow(10.0, std::stoi(exponent));
    }
    std::string plain;
    for (const char c : text) {
        if (c == thousandSeparator && c != decimalSeparator) continue;
        plain += c == decimalSeparator ? '.' : c;
    }
    char* end = nullptr;
    const double value = std::strtod(plain.c_str(), &end);
    if (plain.empty() || *end != '\0') return std::nullopt;
    return value;
}

// An axis read back from its grid lines and their labels: value -> pixel, worked out
// in long double so that levels near the ends of the double range do not overflow.
struct ReadAxis {
    bool logarithmic = false;
    long double value0 = 0, pixel0 = 0, value1 = 1, pixel1 = 1;
    bool ok = false;
    long double Scaled(long double value) const { return logarithmic ? std::log10(value) : value; }
    double Pixel(double value) const {
        return static_cast<double>(pixel0 + (Scaled(value) - Scaled(value0)) / (Scaled(value1) - Scaled(value0)) *
                                                (pixel1 - pixel0));
    }
    double Value(double pixel) const {
        const long double v = Scaled(value0) + (pixel - pixel0) / (pixel1 - pixel0) * (Scaled(value1) - Scaled(value0));
        return static_cast<double>(logarithmic ? std::pow(10.0L, v) : v);
    }
};

// The axis through the outermost ticks (pixel, value); every other tick agrees with
// them within a pixel.
void FitTicks(ReadAxis& axis, std::vector<std::pair<double, double>> ticks) {
    if (ticks.size() < 2) return;
    std::sort(ticks.begin(), ticks.end());
    axis.pixel0 = ticks.front().first;
    axis.value0 = ticks.front().second;
    axis.pixel1 = ticks.back().first;
    axis.value1 = ticks.back().second;
    axis.ok = axis.pixel0 != axis.pixel1;
    for (const auto& [pixel, value] : ticks) EXPECT_NEAR(axis.Pixel(value), pixel, 1.0) << "tick " << value;
}

// The level axis from the horizontal grid lines, each with the label beside it on the
// left; the hour axis from the vertical ones, each with the label below it.
ReadAxis ReadLevelAxis(const Picture& picture, char decimal, char thousand) {
    ReadAxis axis;
    axis.logarithmic = picture.Text("logarithmic scale") != nullptr;
    std::vector<std::pair<double, double>> ticks;  // pixel, value
    for (const Shape* grid : picture.Lines(kGrid)) {
        if (grid->points.size() != 2 || grid->points[0].y != grid->points[1].y) continue;
        const double y = grid->points[0].y;
        for (const Label& label : picture.texts) {
            if (label.at.x < grid->points[0].x && std::fabs(label.at.y - y) < 12) {
                if (const auto value = TickValue(label.text, decimal, thousand)) ticks.emplace_back(y, *value);
            }
        }
    }
    FitTicks(axis, ticks);
    return axis;
}

ReadAxis ReadHourAxis(const Picture& picture, char thousand) {
    ReadAxis axis;
    std::vector<std::pair<double, double>> ticks;
    for (const Shape* grid : picture.Lines(kGrid)) {
        if (grid->points.size() != 2 || grid->points[0].x != grid->points[1].x) continue;
        const double x = grid->points[0].x;
        const double bottom = std::max(grid->points[0].y, grid->points[1].y);
        for (const Label& label : picture.texts) {
            if (label.at.y > bottom && label.at.y < bottom + 40 && std::fabs(label.at.x - x) < 80) {
                const auto value = TickValue(label.text, '\0', thousand);
                if (value) {
                    ticks.emplace_back(x, *value);
                    break;
                }
            }
        }
    }
    FitTicks(axis, ticks);
    return axis;
}

std::vector<Point> CurvePoints(const Picture& picture) {
    std::vector<Point> points;
    for (const Shape* piece : picture.Lines(kCurve)) {
        for (const Point& p : piece->points) {
            if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
        }
    }
    return points;
}

// --- Tests ---

TEST(Plot, CurveMapsBackToTheTraceAndMarksStandWhereTheyBelong) {
    struct Case {
        const char* what;
        std::vector<std::string> values;  // LEVEL RISE HOURS THRESHOLD, "." as the separator
        double initial;
        double threshold;
        bool logarithmic;
        bool fails;   // an hour overflows: the trace's rows end before it
    } cases[] = {
        {"growing", {"1", "10", "50", "20"}, 1, 20, false, false},
        {"falling", {"100", "-10", "60", "20"}, 100, 20, false, false},
        {"alternating", {"1", "-250", "20", "3"}, 1, 3, false, false},
        // 1750 hours, more than the plot is wide: the curve is reduced to pixel columns.
        {"overflowing", {"1", "50", "2000", "1e100"}, 1, 1e100, true, true},
        {"long growth below a threshold never reached", {"1e-300", "1", "60000", "1e300"}, 1e-300, 1e300, true, false},
        // Settles in the subnormals after some 74,000 hours: the rest is drawn, not stepped.
        {"decaying through the subnormals", {"1", "-1", "80000", "-0.5"}, 1, -0.5, false, false},
        {"alternating into overflow", {"3", "-250", "3000", "0"}, 3, 0, false, true},
        // Settled after two hours and one: the rest drawn hour by hour from the settled levels.
        {"alternating, settled", {"1", "-200", "31", "0.5"}, 1, 0.5, false, false},
        {"fixed point", {"5", "0", "30", "2"}, 5, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const fs::path svg = folder.path() / "click.svg";
        std::vector<std::string> arguments = {"--decimal-separator", ".", "--thousand-separator", ",", "--trace",
                                              "--plot", svg.string()};
        arguments.insert(arguments.end(), c.values.begin(), c.values.end());
        const Outcome run = RunCalc(arguments);
        EXPECT_EQ(run.status, c.fails ? 1 : 0) << run.err;
        // The two lines and the failure as without --plot.
        std::vector<std::string> plainArguments = {"--decimal-separator", ".", "--thousand-separator", ","};
        plainArguments.insert(plainArguments.end(), c.values.begin(), c.values.end());
        const Outcome plain = RunCalc(plainArguments);
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Lines(plain.out), std::vector<std::string>(lines.end() - 2, lines.end()));
        EXPECT_EQ(plain.err, run.err);
        EXPECT_EQ(plain.status, run.status);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"click.svg"});

        const std::vector<double> levels = TraceLevels(run.out, c.initial);
        const Picture picture = ReadSvg(svg);
        ASSERT_TRUE(picture.wellFormed) << picture.error;
        EXPECT_EQ(picture.error, "");
        const ReadAxis levelAxis = ReadLevelAxis(picture, '.', ',');
        const ReadAxis hourAxis = ReadHourAxis(picture, ',');
        ASSERT_TRUE(levelAxis.ok && hourAxis.ok);
        EXPECT_EQ(levelAxis.logarithmic, c.logarithmic);
        EXPECT_NE(picture.Text("Hour"), nullptr);
        EXPECT_NE(picture.Text("Level, m"), nullptr);
        for (const std::string& line : Lines(plain.out)) EXPECT_NE(picture.Text(line), nullptr) << line;

        // The curve against the trace: each point stands on the level of an hour of its
        // column, and each hour's level lies on the curve's span in its column.
        const std::vector<Point> curve = CurvePoints(picture);
        ASSERT_FALSE(curve.empty());
        const auto hourX = [&](size_t hour) { return hourAxis.Pixel(static_cast<double>(hour)); };
        const double pixelsPerHour = hourX(1) - hourX(0);
        const double columnHalf = std::max(0.5, pixelsPerHour / 2) + 0.01;
        std::map<long, std::pair<double, double>> spans;  // column (x rounded down) -> y range of the curve
        for (const Point& p : curve) {
            const long column = std::lround(std::floor(p.x));
            auto [it, fresh] = spans.try_emplace(column, p.y, p.y);
            if (!fresh) it->second = {std::min(it->second.first, p.y), std::max(it->second.second, p.y)};
            bool found = false;
            const double firstHour = std::max(0.0, std::floor(hourAxis.Value(p.x - columnHalf)));
            for (size_t h = static_cast<size_t>(firstHour); h < levels.size() && hourX(h) <= p.x + columnHalf; ++h) {
                if (std::fabs(hourX(h) - p.x) <= columnHalf && std::fabs(levelAxis.Pixel(levels[h]) - p.y) <= 1.0) {
                    found = true;
                    break;
                }
            }
            EXPECT_TRUE(found) << "a point of the curve at " << p.x << "," << p.y << " (hour "
                               << hourAxis.Value(p.x) << ", level " << levelAxis.Value(p.y) << ") is no hour's level";
        }
        size_t missed = 0;
        for (size_t h = 0; h < levels.size(); ++h) {
            const double x = hourX(h);
            const double y = levelAxis.Pixel(levels[h]);
            bool onCurve = false;
            for (long column = std::lround(std::floor(x - columnHalf)); column <= std::lround(std::floor(x + columnHalf));
                 ++column) {
                const auto it = spans.find(column);
                if (it != spans.end() && y >= it->second.first - 1.0 && y <= it->second.second + 1.0) onCurve = true;
            }
            if (!onCurve && ++missed <= 3) ADD_FAILURE() << "hour " << h << " level " << levels[h] << " is off the curve";
        }
        const double lastX = hourX(levels.size() - 1);
        EXPECT_NEAR(curve.back().x, lastX, columnHalf + 0.5) << "the curve ends at the last hour with a level";

        // The threshold line, across the plot at the threshold's level, with its text.
        const auto thresholds = picture.Lines(kThreshold);
        ASSERT_EQ(thresholds.size(), 1u);
        EXPECT_NEAR(thresholds[0]->points[0].y, levelAxis.Pixel(c.threshold), 1.0);
        EXPECT_EQ(thresholds[0]->points[0].y, thresholds[0]->points[1].y);
        EXPECT_NE(picture.Text("threshold " + c.values[3] + " m"), nullptr);

        // The first hour above the threshold: a ring at its level, labelled with its number.
        size_t first = 0;
        for (size_t h = 1; h < levels.size() && first == 0; ++h) {
            if (levels[h] > c.threshold) first = h;
        }
        std::vector<const Shape*> rings;
        for (const Shape& circle : picture.circles) {
            if (circle.stroke == kAbove) rings.push_back(&circle);
        }
        if (first == 0) {
            EXPECT_TRUE(rings.empty());
        } else {
            ASSERT_EQ(rings.size(), 1u);
            EXPECT_NEAR(rings[0]->points[0].x, hourX(first), 1.0);
            EXPECT_NEAR(rings[0]->points[0].y, levelAxis.Pixel(levels[first]), 1.0);
            EXPECT_NE(picture.Text("hour " + std::to_string(first) + ": first above the threshold"), nullptr);
        }

        // The failing hour: a line up the plot at its hour (and a cross at its top),
        // with the failure's message.
        const auto failures = picture.Lines(kFailure);
        std::vector<const Shape*> upright;
        for (const Shape* line : failures) {
            if (line->points.size() == 2 && line->points[0].x == line->points[1].x) upright.push_back(line);
        }
        if (c.fails) {
            const size_t failing = levels.size();  // hours 0 .. failing - 1 have a level
            ASSERT_EQ(upright.size(), 1u);
            EXPECT_NEAR(upright[0]->points[0].x, hourX(failing), 1.0);
            EXPECT_NE(picture.Text("hour " + std::to_string(failing) + ": Floating point overflow"), nullptr);
        } else {
            EXPECT_TRUE(failures.empty());
        }
    }
}

// The picture's own texts in the user's language (Russian through LANGUAGE, which
// gettext follows in C.UTF-8); the title, the caption and the failure as the window has them.
// --trace beside --plot takes its rows from the picture's levels, whose settled rest is
// not stepped: the output, the failure and the status are those of --trace alone, which
// steps every hour; an output that is lost ends the run as it ends --trace alone.
TEST(Plot, WithTraceTheOutputIsThatOfTheTraceAlone) {
    const std::vector<std::vector<std::string>> cases = {
        {"1", "10", "50", "20"},
        {"5", "0", "1000", "2"},              // a fixed point: the rest repeats one level
        {"1", "-200", "1001", "0.5"},         // alternating, an odd count of hours left
        {"1", "-200", "1000", "0.5"},         // and an even one
        {"-3", "-200", "7", "0"},
        {"1", "-1", "80000", "0.5"},          // settles in the subnormals, above then not
        {"1", "50", "5000", "1e100"},         // overflows in an hour
        {"3", "-250", "3000", "0"},           // alternates into overflow
        {"-inf", "3", "20", "-inf"},
        {"nan", "3", "2", "1"},               // the first threshold test is invalid
        {"1", "10", "0", "2"},                // no hours
        {"1", "10", "-7", "2"},
        {"1", "10", "2147483648", "2"},       // texts that are refused
        {"1,5", "10", "3", "2"},
    };
    for (const std::vector<std::string>& values : cases) {
        SCOPED_TRACE(values[0] + " " + values[1] + " " + values[2] + " " + values[3]);
        Folder folder;
        std::vector<std::string> traced = {"--decimal-separator", ".", "--thousand-separator", ",", "--trace"};
        traced.insert(traced.end(), values.begin(), values.end());
        std::vector<std::string> both = traced;
        both.insert(both.begin(), "--plot=" + (folder.path() / "click.svg").string());
        const Outcome alone = RunCalc(traced);
        const Outcome run = RunCalc(both);
        EXPECT_EQ(run.out, alone.out);
        EXPECT_EQ(run.err, alone.err);
        EXPECT_EQ(run.status, alone.status);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"click.svg"});
    }
    // 2^31 - 1 hours of a fixed point into a full device: the run ends at the first lost
    // block, without a picture, not after writing every row.
    Folder folder;
    wl::test::ChildOptions options;
    options.in = wl::test::Stream::File("/dev/null");
    options.out = wl::test::Stream::File("/dev/full");
    options.environment = wl::test::EnvironmentInLocale("C");
    options.timeoutMs = 60000;
    const wl::test::ChildResult lost = wl::test::RunChild(
        kProgram, {"--trace", "--plot=" + (folder.path() / "click.svg").string(), "1", "0", "2147483647", "2"},
        std::move(options));
    EXPECT_EQ(lost.exitCode, 74) << lost.How();
    EXPECT_EQ(lost.err, "waterlevel-calc: cannot write the output: No space left on device\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(Plot, OwnTextsInTheUsersLanguage) {
    Folder folder;
    const fs::path rise = folder.path() / "rise.svg";
    const fs::path fail = folder.path() / "fail.svg";
    const fs::path settle = folder.path() / "settle.svg";
    // The messages in Russian, the numbers in the C locale. (LANGUAGE alone would not do:
    // the C library ignores it in the C locale, and newer ones, such as Debian 13's, in C.UTF-8 too.)
    const wl::test::TestLocales& locales = wl::test::GeneratedLocales();
    if (locales.path.empty()) GTEST_SKIP() << locales.why;
    const std::vector<std::string> russian = {"LOCPATH=" + locales.path, "LC_MESSAGES=ru_RU.UTF-8"};
    EXPECT_EQ(RunCalc({"--plot", rise.string(), "1", "10", "50", "20"}, russian, std::nullopt, "").status, 0);
    EXPECT_EQ(RunCalc({"--plot", fail.string(), "1e300", "1000", "50", "2"}, russian, std::nullopt, "").status, 1);
    EXPECT_EQ(RunCalc({"--plot", settle.string(), "1", "-200", "2147483647", "0.5"}, russian, std::nullopt, "")
                  .status, 0);
    const Picture picture = ReadSvg(rise);
    ASSERT_TRUE(picture.wellFormed) << picture.error;
    for (const char* text : {"Час", "Уровень, м", "порог 20 м", "час 32: впервые выше порога",
                             "Нач уровень 1 м, за 1 час поднимется на 10 %, 50 ч, порог 20 м",
                             "За 50 ч уровень составит 117.39 метров", "Через 32 ч уровень превысит 20 м"}) {
        EXPECT_NE(picture.Text(text), nullptr) << text;
    }
    EXPECT_EQ(picture.Text("Hour"), nullptr);
    const Picture failed = ReadSvg(fail);
    ASSERT_TRUE(failed.wellFormed) << failed.error;
    // The painter writes the Cyrillic and the Latin part as texts of their own.
    EXPECT_NE(failed.Text("час 8: "), nullptr);
    EXPECT_NE(failed.Text("Floating point overflow"), nullptr);
    const Picture settled = ReadSvg(settle);
    ASSERT_TRUE(settled.wellFormed) << settled.error;
    EXPECT_NE(settled.Text("с часа 0 уровень чередуется: 1.00 и -1.00 м"), nullptr);
}

// The tick labels and the caption under the separators in use.
TEST(Plot, TextsUnderTheSeparatorsInUse) {
    Folder folder;
    const fs::path shortRun = folder.path() / "short.svg";
    const fs::path longRun = folder.path() / "long.svg";
    const std::vector<std::string> separators = {"--decimal-separator", ",", "--thousand-separator", "."};
    std::vector<std::string> arguments = separators;
    arguments.insert(arguments.end(), {"--plot", shortRun.string(), "1,5", "-3", "20", "0,75"});
    EXPECT_EQ(RunCalc(arguments).status, 0);
    arguments = separators;
    arguments.insert(arguments.end(), {"--plot", longRun.string(), "1,5", "-3", "20000", "0,75"});
    EXPECT_EQ(RunCalc(arguments).status, 0);

    const Picture picture = ReadSvg(shortRun);
    ASSERT_TRUE(picture.wellFormed) << picture.error;
    EXPECT_NE(picture.Text("threshold 0,75 m"), nullptr);
    EXPECT_NE(picture.Text("20 ч уровень составит 0,82 метров"), nullptr);
    const ReadAxis levels = ReadLevelAxis(picture, ',', '.');
    ASSERT_TRUE(levels.ok);
    EXPECT_FALSE(levels.logarithmic);
    bool decimals = false;
    for (const Label& label : picture.texts) decimals = decimals || label.text == "0,8";
    EXPECT_TRUE(decimals) << "a tick 0,8 on the level axis";

    // 20000 hours of decay: the levels span hundreds of decades; the hours, like the
    // levels, are written without grouping, so that neither separator can be taken for the other.
    const Picture long_ = ReadSvg(longRun);
    ASSERT_TRUE(long_.wellFormed) << long_.error;
    EXPECT_NE(long_.Text("20000"), nullptr) << "the last hour's tick without the thousands separator";
    for (const Label& label : long_.texts) {
        if (label.at.y > 560 && label.at.y < 600) { EXPECT_EQ(label.text.find('.'), std::string::npos) << label.text; }
    }
    EXPECT_TRUE(ReadLevelAxis(long_, ',', '.').logarithmic);
    EXPECT_NE(long_.Text("logarithmic scale"), nullptr);
}

// What a reader sees of the texts: level ticks at round values in few characters (the
// power-of-ten form where fixed notation would be long), left of the plot area and never
// beyond it; no text cut, none outside the picture; the result lines whole, wrapped where
// they are long; no text over the curve; a run that settles early drawn up to a little
// past its settling at full width, the rest beyond a break.
TEST(Plot, TextsKeepOffTheCurveAndTellTheirValues) {
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> levelTicks;  // the level axis' labels, bottom to top (empty: not checked)
        long settledFrom;                     // the hour the run settles at, or -1
    } cases[] = {
        {{"1e100", "1", "5", "-1"}, {"0", "2·10⁹⁹", "4·10⁹⁹", "6·10⁹⁹", "8·10⁹⁹", "1·10¹⁰⁰"}, -1},
        {{"1e-320", "10", "3", "0"},
         {"0", "2·10⁻³²¹", "4·10⁻³²¹", "6·10⁻³²¹", "8·10⁻³²¹", "1·10⁻³²⁰", "1,2·10⁻³²⁰", "1,4·10⁻³²⁰"}, -1},
        {{"1e15", "1", "5", "-1"}, {"0", "2·10¹⁴", "4·10¹⁴", "6·10¹⁴", "8·10¹⁴", "1·10¹⁵"}, -1},
        {{"1", "10", "50", "20"}, {"0", "20", "40", "60", "80", "100", "120"}, -1},
        {{"1", "1", "2147483647", "2"}, {}, -1},        // overflows after 71,332 hours
        {{"1", "-1", "2147483647", "0,5"}, {}, 73670},  // settles in the subnormals
        {{"1", "-200", "31", "0,5"}, {"-1", "-0,5", "0", "0,5", "1"}, -1},   // alternates from hour 0 on
        {{"1", "-200", "2147483647", "0,5"}, {"-1", "-0,5", "0", "0,5", "1"}, 0},
        {{"3", "-199", "3000", "0,5"}, {}, -1},        // alternates, shrinking, thousands of times
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0] + " " + c.values[1] + " " + c.values[2] + " " + c.values[3]);
        Folder folder;
        const fs::path svg = folder.path() / "click.svg";
        std::vector<std::string> arguments = {"--decimal-separator", ",", "--thousand-separator", ",", "--plot",
                                              svg.string()};
        arguments.insert(arguments.end(), c.values.begin(), c.values.end());
        const Outcome run = RunCalc(arguments);
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
        const Picture picture = ReadSvg(svg);
        ASSERT_TRUE(picture.wellFormed) << picture.error;

        std::vector<std::string> levelTicks;
        std::vector<double> tickYs;
        std::string caption;  // the texts under the hour axis' title, joined
        for (const Label& label : picture.texts) {
            EXPECT_TRUE(label.box.x >= 0 && label.box.x + label.box.w <= 1280 && label.box.y >= 0 &&
                        label.box.y + label.box.h <= 720)
                << label.text << " at " << label.box.x << "," << label.box.y << " " << label.box.w << "x" << label.box.h;
            if (label.text.rfind("… до ", 0) != 0) { EXPECT_EQ(label.text.find("…"), std::string::npos) << label.text; }
            if (label.at.x < 120 && label.at.y > 60 && label.at.y < 570) {
                EXPECT_LE(label.box.x + label.box.w, 120.0) << label.text << ": beyond the plot area's frame";
                levelTicks.push_back(label.text);
                tickYs.push_back(label.at.y);
            }
            if (label.at.y > 625) { caption += label.text; }
        }
        // Bottom to top.
        std::vector<size_t> order(levelTicks.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tickYs[a] > tickYs[b]; });
        std::vector<std::string> sorted;
        for (const size_t i : order) sorted.push_back(levelTicks[i]);
        if (!c.levelTicks.empty()) { EXPECT_EQ(sorted, c.levelTicks); }
        for (const std::string& tick : sorted) {
            const bool power = tick.find("·10") != std::string::npos ||
                               (tick.rfind("10", 0) == 0 && tick.size() > 2 && static_cast<unsigned char>(tick[2]) >= 0x80);
            EXPECT_TRUE(power || tick.size() <= 8) << tick;
            EXPECT_TRUE(TickValue(tick, ',', '\0').has_value()) << tick;
        }
        std::string lines;
        for (const std::string& line : Lines(run.out)) lines += line;
        const auto withoutBlanks = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            return text;
        };
        EXPECT_EQ(withoutBlanks(caption), withoutBlanks(lines)) << "the result lines, whole";

        // No text meets the curve: neither its line nor the band of an alternating rest.
        std::vector<std::pair<Point, Point>> segments;
        for (const Shape* piece : picture.Lines(kCurve)) {
            for (size_t i = 0; i + 1 < piece->points.size(); ++i) segments.emplace_back(piece->points[i], piece->points[i + 1]);
        }
        ASSERT_FALSE(segments.empty());
        for (const Label& label : picture.texts) {
            for (const auto& [a, b] : segments) {
                if (label.box.Meets(a, b)) {
                    ADD_FAILURE() << "\"" << label.text << "\" over the curve at " << a.x << "," << a.y;
                    break;
                }
            }
            for (const Box& band : picture.bands) {
                EXPECT_FALSE(band.x < label.box.x + label.box.w && label.box.x < band.x + band.w &&
                             band.y < label.box.y + label.box.h && label.box.y < band.y + band.h)
                    << label.text << " over the band";
            }
        }

        // A run that settles early: its hours up to the settling take most of the width,
        // the rest stands beyond the break with the hour it ends at.
        const ReadAxis hours = ReadHourAxis(picture, ',');
        ASSERT_TRUE(hours.ok);
        if (c.settledFrom >= 0) {
            EXPECT_NE(picture.Text("… до 2147483647 ч"), nullptr);
            EXPECT_NE(picture.Text("from hour " + std::to_string(c.settledFrom) + " the level"), nullptr);
            EXPECT_LE(hours.Pixel(static_cast<double>(c.settledFrom)), 120 + 0.8 * 1125);
            if (c.settledFrom > 100) {
                EXPECT_GE(hours.Pixel(static_cast<double>(c.settledFrom)), 120 + 0.55 * 1125);
            } else {
                EXPECT_NEAR(hours.Pixel(10), 120 + 0.8 * 1125, 1) << "ten hours at least before the break";
            }
        } else {
            EXPECT_EQ(picture.Text("… до"), nullptr);
        }
    }
}

// Levels and thresholds that are infinite or NaN keep the picture whole: the curve
// stays on the plot, the click's lines and status are those without --plot.
TEST(Plot, NonFiniteLevelsStayInsideThePicture) {
    const std::vector<std::vector<std::string>> clicks = {
        {"-inf", "3", "2", "-inf"}, {"inf", "-50", "4", "1"}, {"nan", "3", "2", "1"},
        {"5", "3", "20", "inf"},    {"5", "3", "20", "nan"},  {"1", "10", "0", "2"},
        {"1", "10", "-5", "2"},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click[0] + " " + click[1] + " " + click[2] + " " + click[3]);
        Folder folder;
        const fs::path svg = folder.path() / "odd.svg";
        std::vector<std::string> arguments = {"--plot", svg.string()};
        arguments.insert(arguments.end(), click.begin(), click.end());
        const Outcome run = RunCalc(arguments);
        const Outcome plain = RunCalc(click);
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.err, plain.err);
        EXPECT_EQ(run.status, plain.status);
        const Picture picture = ReadSvg(svg);
        ASSERT_TRUE(picture.wellFormed) << picture.error;
        for (const Point& p : CurvePoints(picture)) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 1280 && p.y >= 0 && p.y <= 720) << p.x << "," << p.y;
        }
        for (const Shape& circle : picture.circles) {
            const Point& p = circle.points[0];
            EXPECT_TRUE(p.x >= 0 && p.x <= 1280 && p.y >= 0 && p.y <= 720) << p.x << "," << p.y;
        }
    }
}

// Hours that settle are drawn, not stepped: any count draws as fast as a short one
// (bench/cli measures it) and the file stays small. Past the hour axis' break, at its
// right end, the curve stands at the settled level, or spans both levels of an
// alternating rest (a band between them), whichever the last hour's level is.
TEST(Plot, SettledLongRunsAreSmallAndSayWhatTheyAre) {
    struct Case {
        std::vector<std::string> values;
        std::string note;   // what the picture says of the settled rest
        int status;
        std::vector<double> rest;   // the levels of the curve at its right end, where the row tells
    } cases[] = {
        {{"5", "0", "2147483647", "2"}, "from hour 0 the level stays at 5.00 m", 0, {5}},
        {{"1", "-200", "2147483647", "0.5"}, "from hour 0 the level alternates between 1.00 and -1.00 m", 0, {1, -1}},
        {{"1", "-200", "1000", "5"}, "from hour 0 the level alternates between 1.00 and -1.00 m", 0, {1, -1}},
        // Shown as 0.00 m; on its logarithmic axis, the subnormal it settles at.
        {{"1", "-1", "2147483647", "0.5"}, "the level stays at 0.00 m", 0, {2.4703282292062327e-322}},
        {{"1", "1", "2147483647", "1e10"}, "", 1, {}},   // overflow after 71,000 hours
        {{"-1e-320", "-50", "2147483647", "-1"}, "the level stays at", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0] + " " + c.values[1]);
        Folder folder;
        for (const char* name : {"long.svg", "long.png"}) {
            const fs::path file = folder.path() / name;
            std::vector<std::string> arguments = {"--decimal-separator", ".", "--plot", file.string()};
            arguments.insert(arguments.end(), c.values.begin(), c.values.end());
            const Outcome run = RunCalc(arguments);
            EXPECT_EQ(run.status, c.status) << run.err;
            ASSERT_TRUE(fs::exists(file));
            EXPECT_LE(fs::file_size(file), 300u * 1024) << name;
        }
        const Picture picture = ReadSvg(folder.path() / "long.svg");
        ASSERT_TRUE(picture.wellFormed) << picture.error;
        if (!c.note.empty()) {
            EXPECT_NE(picture.Text(c.note), nullptr) << c.note;
        }
        EXPECT_NE(picture.Text(c.values[2] + " ч"), nullptr);
        if (c.status == 0) {  // the hours run to their end, beyond the break
            EXPECT_NE(picture.Text("… до " + c.values[2] + " ч"), nullptr);
        }
        if (!c.rest.empty()) {
            const ReadAxis levelAxis = ReadLevelAxis(picture, '.', ',');
            ASSERT_TRUE(levelAxis.ok);
            double right = -1;
            for (const Shape* piece : picture.Lines(kCurve)) {
                for (const Point& p : piece->points) right = std::max(right, p.x);
            }
            std::vector<double> ends;   // the heights of the curve at its right end
            for (const Shape* piece : picture.Lines(kCurve)) {
                for (const Point& p : piece->points) {
                    if (std::fabs(p.x - right) < 0.5) ends.push_back(p.y);
                }
            }
            for (const double level : c.rest) {
                const double y = levelAxis.Pixel(level);
                EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](double end) { return std::fabs(end - y) <= 1.0; }))
                    << "the curve does not reach level " << level << " at its right end";
            }
            for (const double end : ends) {
                EXPECT_TRUE(std::any_of(c.rest.begin(), c.rest.end(),
                                        [&](double level) { return std::fabs(levelAxis.Pixel(level) - end) <= 1.0; }))
                    << "the curve ends at level " << levelAxis.Value(end) << ", no level of the settled rest";
            }
        }
    }
}

// A PNG of 1280 x 720 pixels: its signature and its header chunk.
TEST(Plot, PngIsAPictureOf1280By720) {
    Folder folder;
    const fs::path png = folder.path() / "click.PNG";
    const Outcome run = RunCalc({"--plot", png.string(), "1", "10", "50", "20"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "Qt's own notes stay off standard error";
    const std::string bytes = ReadAll(png);
    ASSERT_GE(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    const auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 1280u);
    EXPECT_EQ(be32(20), 720u);
}

// Typed text is data: markup characters and control characters in a failure's message
// leave the SVG well-formed and show as they are.
TEST(Plot, TypedTextStaysText) {
    Folder folder;
    const fs::path svg = folder.path() / "text.svg";
    const Outcome run = RunCalc({"--plot", svg.string(), "<a&\"b>]]>\x01", "3", "2", "1"});
    EXPECT_EQ(run.status, 1);
    const Picture picture = ReadSvg(svg);
    ASSERT_TRUE(picture.wellFormed) << picture.error;
    EXPECT_NE(picture.Text("\"<a&\"b>]]>␁\" is an invalid float"), nullptr);
    EXPECT_TRUE(picture.Lines(kCurve).empty()) << "no levels, no curve";
}

TEST(Plot, BadPathsFailCleanly) {
    Folder folder;
    const fs::path dir = folder.path();
    std::FILE* plain = std::fopen((dir / "plain").c_str(), "w");
    ASSERT_NE(plain, nullptr);
    std::fclose(plain);
    fs::create_directory(dir / "taken.svg");
    const std::vector<std::string> before = folder.Names();

    // Names that ask for no picture the program draws: usage errors, before any output.
    for (const std::string name : {"click.txt", "click.svgz", "click.jpeg", "svg", ".svg", "click.svg/", ""}) {
        const Outcome run = RunCalc({"--plot", (dir / name).string(), "1", "10", "5", "2"});
        EXPECT_EQ(run.status, 64) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_NE(run.err.find("--plot"), std::string::npos) << name;
    }
    EXPECT_EQ(RunCalc({"--plot", "", "1", "10", "5", "2"}).status, 64);
    EXPECT_EQ(RunCalc({"--batch", "--plot", (dir / "b.svg").string()}).status, 64);

    // Files that cannot be written: the two lines, a message, status 73, nothing left behind.
    const std::string lines = "За 5 ч уровень составит 1.61 метров\nЧерез 5 ч уровень превысит 1.5 м\n";
    // ("\xff" is no UTF-8: written, it would come out under another name.)
    // The message names the cause: the system's own words where a call failed.
    const std::pair<fs::path, std::string> unwritable[] = {
        {dir / "missing" / "click.svg", std::strerror(ENOENT)},
        {dir / "plain" / "click.png", std::strerror(ENOTDIR)},
        {dir / "taken.svg", "directory"},
        {dir / "click\xff.svg", "not valid UTF-8"},
    };
    for (const auto& [path, cause] : unwritable) {
        const Outcome run = RunCalc({"--plot", path.string(), "1", "10", "5", "1.5"});
        EXPECT_EQ(run.status, 73) << path;
        EXPECT_EQ(run.out, lines) << path;
        EXPECT_NE(run.err.find("waterlevel-calc: cannot write the picture " + path.string() + ": "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
        EXPECT_EQ(folder.Names(), before) << path;
    }
    // A click that fails and a picture that cannot be written: the picture's status.
    EXPECT_EQ(RunCalc({"--plot", (dir / "missing" / "x.svg").string(), "1", "10", "5", "x"}).status, 73);

    // A disk that fills up while the picture is written: the file that was there stays
    // as it was, and no temporary file is left.
    const fs::path kept = dir / "kept.svg";
    ASSERT_EQ(RunCalc({"--plot", kept.string(), "1", "10", "5", "1.5"}).status, 0);
    const std::string old = ReadAll(kept);
    for (const char* name : {"kept.svg", "new.png"}) {
        const std::vector<std::string> names = folder.Names();
        const Outcome full = RunCalc({"--plot", (dir / name).string(), "1", "-250", "40", "1"}, {}, rlim_t{4096});
        EXPECT_EQ(full.status, 73) << name << full.err;
        EXPECT_NE(full.err.find(std::string(": ") + std::strerror(EFBIG) + "\n"), std::string::npos) << full.err;
        EXPECT_EQ(folder.Names(), names) << name;
    }
    EXPECT_EQ(ReadAll(kept), old);

    // A whole new picture replaces the old one.
    ASSERT_EQ(RunCalc({"--plot", kept.string(), "2", "10", "5", "1.5"}).status, 0);
    EXPECT_NE(ReadAll(kept), old);
}

// Without --plot the program loads no Qt library (it starts as fast as before the
// picture existed); with it, it does: the dynamic loader's own account of its work.
TEST(Plot, OnlyThePlotLoadsQt) {
    Folder folder;
    const Outcome plain = RunCalc({"1", "10", "5", "1.5"}, {"LD_DEBUG=files"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.err.find("libc.so"), std::string::npos) << "LD_DEBUG shows what is loaded";
    EXPECT_EQ(plain.err.find("libQt6"), std::string::npos);
    const Outcome plot = RunCalc({"--plot", (folder.path() / "x.svg").string(), "1", "10", "5", "1.5"}, {"LD_DEBUG=files"});
    EXPECT_EQ(plot.status, 0);
    EXPECT_NE(plot.err.find("libQt6Svg"), std::string::npos);
}

}  // namespace
