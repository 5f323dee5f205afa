// Long use of the real window: many clicks of "Выполнить расчеты" with generated texts
// (valid, refused, huge counts, overflow, NaN, typed markup), each failure answered OK in
// its box. Every click is checked against the calculation run on the same texts: the box
// comes up once for each failure with that failure's text, and never otherwise; the edit
// boxes keep their texts; the result labels read what the calculation says.
//
// And nothing leaks. Qt's pixmap cache (QPixmapCache, 10 MB by default) fills over the
// first thousands of clicks, since the boxes and the labels draw through it: with Qt 6.8
// the heap grows by some 12 MB up to the 2000th click and then stays flat. So the memory
// is measured over the second half of the clicks, when every cache is full: the heap in
// use grows by at most 256 KB between the 5000th and the last click (a leak of 52 bytes
// a click would pass that), the resident memory by at most 2 MB; and with the pixmap
// cache emptied at the end, the heap is back within 512 KB of its size after 100
// clicks. (A sanitizer build holds freed memory back, so there the clicks run for the
// sanitizers' reports only.)

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "appkit/application.h"
#include "appkit/error_box.h"
#include "failure_text.h"
#include "format_settings.h"
#include "calc/water_level.h"
#include "unit1/unit1.h"

#if defined(__SANITIZE_ADDRESS__)
#define WATERLEVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WATERLEVEL_TEST_ASAN 1
#endif
#endif
#ifndef WATERLEVEL_TEST_ASAN
#define WATERLEVEL_TEST_ASAN 0
#endif

namespace {

constexpr int kClicks = 10000;
constexpr int kFirstClicks = 100;
constexpr int kHalfClicks = kClicks / 2;
constexpr long kHeapGrowthInSecondHalf = 256L * 1024;
constexpr long kResidentGrowthInSecondHalf = 2L * 1024 * 1024;
constexpr long kHeapAboveFirstClicksWithoutPixmaps = 512L * 1024;

// The bytes the program's heap holds in blocks handed out, mapped ones included.
long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

// Resident memory of this process, from /proc/self/statm.
long ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long size = 0, resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Answers every error box with OK as soon as it is shown, the way a user does: the box
// that is the active modal window, its OK button pressed. Records each box's text.
class OkAnswerer : public QObject {
public:
    OkAnswerer() { qApp->installEventFilter(this); }
    ~OkAnswerer() override { qApp->removeEventFilter(this); }

    // The texts of the boxes shown since the last call.
    std::vector<QString> Take() { return std::exchange(texts_, {}); }
    // Every box had the application title, was shown in plain text with its whole text,
    // and was the modal window when its own OK button was pressed.
    bool AllAsStated() const { return allAsStated_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<appkit::ErrorBox*>(watched)) {
                texts_.push_back(box->Text());
                // A label, or for a text too long for one a plain-text view.
                const auto* label = qobject_cast<const QLabel*>(box->TextWidget());
                const bool shown = label != nullptr ? label->textFormat() == Qt::PlainText && label->text() == box->ShownText()
                                                    : box->Scrolls();
                if (box->windowTitle() != appkit::Application.Title() || !shown ||
                    box->ShownText() != QString(box->Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                    allAsStated_ = false;
                QTimer::singleShot(0, box, [box = QPointer<appkit::ErrorBox>(box), this] {
                    if (box.isNull()) return;
                    if (QApplication::activeModalWidget() != box || !box->isVisible()) allAsStated_ = false;
                    box->OkButton()->click();
                });
            }
        }
        return false;
    }

private:
    std::vector<QString> texts_;
    bool allAsStated_ = true;
};

// The generated texts of the four edit boxes. Every text is valid UTF-8, so that the box
// holds exactly these bytes.
class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : rng_(seed) {}

    std::string Level() {
        switch (Pick(24)) {
        case 5: return std::to_string(Between(-1000, 1000));
        case 6: return Padded(Decimal());
        case 7: return Of({"1e308", "1.7976931348623157e308", "-1.7976931348623157e308", "1.7976931348623159e308",
                           "1e400", "-1e400", "1e-400", "4.9e-324", "1e4932", "1e5000", "0", "-0"});
        case 8: return Of({"NaN", "nan", "-NaN", "Inf", "-Inf", "+INF", "Infinity", "1e99999", "1/0"});
        case 9: return Markup();
        case 10: return Of({"", " ", "abc", "1,5", "1.000,5", "1.2.3", "--1", "+-1", "1e", "e5", ".", "1..",
                            "один", "м", "0x10", "$10", "1_000", "½", "１２"});
        case 11: {
            std::string zeros(static_cast<size_t>(Between(1, 300)), '0');
            return zeros + Decimal();
        }
        case 12: return Garbage(static_cast<int>(Between(1, 40)));
        case 13: return Garbage(static_cast<int>(Between(200, 2000)));
        default: return Decimal();
        }
    }

    // A text for the hours or for the percentage; some name huge counts.
    std::string Count(bool hours) {
        switch (Pick(18)) {
        case 6: return Of({"2147483647", "-2147483648", "2147483646", "1000000", "65536", "16777216"});
        case 7: return Of({"2147483648", "-2147483649", "99999999999", "18446744073709551616",
                           "4294967296", "0000000000000000000000000005"});
        case 8: return Padded(std::to_string(Between(0, 100)));
        case 9: return Markup();
        case 10: return Of({"", " ", "1.5", "1e3", "NaN", "Inf", "5 ч", "$7FFFFFFF", "0x1F", "-", "+", "٣"});
        case 11: return Garbage(static_cast<int>(Between(1, 12)));
        default: return std::to_string(hours ? Between(-3, 60) : Between(-250, 250));
        }
    }

private:
    uint64_t Pick(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }
    int64_t Between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
    std::string Of(std::initializer_list<const char*> choices) {
        return *(choices.begin() + static_cast<std::ptrdiff_t>(Pick(choices.size())));
    }
    std::string Blanks() { return std::string(static_cast<size_t>(Between(0, 2)), ' '); }
    std::string Padded(const std::string& text) {
        std::string s = Blanks() + text;
        return s + Blanks();
    }
    std::string Digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + Pick(10));
        return s;
    }
    std::string Decimal() {
        std::string s = Pick(4) == 0 ? "-" : "";
        s += Digits(static_cast<int>(Between(1, 6)));
        if (Pick(3) != 0) s += "." + Digits(static_cast<int>(Between(1, 20)));
        if (Pick(5) == 0) {
            s += Pick(2) ? "e" : "E";
            if (Pick(2)) s += "-";
            s += std::to_string(Between(0, 330));
        }
        return s;
    }
    std::string Markup() {
        return Of({"<b>x</b>", "<b>1</b>", "<i>2.5</i>", "<a href=\"http://example.org\">y</a>", "&amp;", "&lt;1&gt;",
                   "<img src=\"x.png\">", "<script>alert(1)</script>", "<br>", "%s%n%x", "\\n", "<h1>5</h1>"});
    }
    // Printable characters, Latin, Cyrillic and signs, with some digits.
    std::string Garbage(int n) {
        static const char* const kPieces[] = {"a", "Z", "0", "7", ".", ",", "-", "+", "e", " ", "<", ">", "&",
                                              "\"", "'", "%", "ж", "Ё", "€", "№", "\t"};
        std::string s;
        for (int i = 0; i < n; ++i) s += kPieces[Pick(std::size(kPieces))];
        return s;
    }

    std::mt19937_64 rng_;
};

TEST(Soak, TenThousandClicksWithEveryFailureAnsweredOk) {
    Form1 = new TForm1;
    Form1->Build(appkit::Application.Host());
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    TForm1* form = Form1;
    appkit::TEdit* const edits[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4};
    form->Button1->setFocus(Qt::OtherFocusReason);

    OkAnswerer answerer;
    TextMaker make(20261221);
    std::string label10 = "неизвестно", label12 = "неизвестно";
    int failures = 0, problems = 0, overflows = 0, invalids = 0, hugeCounts = 0;
    long heapAfterFirst = -1, heapAtHalf = -1, residentAtHalf = -1;
    const auto start = std::chrono::steady_clock::now();

    for (int click = 1; click <= kClicks && problems < 10; ++click) {
        const wl::ClickInput input{make.Level(), make.Count(false), make.Count(true), make.Level()};
        const std::string texts[] = {input.level, input.rise, input.hours, input.threshold};
        for (int i = 0; i < 4; ++i) edits[i]->setText(QString::fromStdString(texts[i]));
        const wl::ClickResult expected = wl::CalculateClick(input, wl::shell::FormatSettings::Current());
        if (expected.levelText) label10 = *expected.levelText;
        if (expected.thresholdText) label12 = *expected.thresholdText;

        // The user's click: Space on the focused button.
        QTest::keyClick(form->Button1, Qt::Key_Space);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const std::vector<QString> boxes = answerer.Take();
        bool ok = true;
        if (expected.failure) {
            ++failures;
            if (expected.failure->find("Floating point overflow") != std::string::npos) ++overflows;
            if (expected.failure->find("Invalid floating point operation") != std::string::npos) ++invalids;
            ok = boxes.size() == 1 &&
                 boxes[0] == QString::fromStdString(wl::shell::BoxText(*expected.failure));
        } else {
            ok = boxes.empty();
            if (input.hours.size() >= 7) ++hugeCounts;
        }
        for (int i = 0; i < 4; ++i) ok = ok && edits[i]->text() == QString::fromStdString(texts[i]);
        ok = ok && form->Label10->text() == QString::fromStdString(label10) &&
             form->Label12->text() == QString::fromStdString(label12) && form->isVisible() &&
             QApplication::activeModalWidget() == nullptr && QApplication::focusWidget() == form->Button1;
        if (!ok) {
            ++problems;
            ADD_FAILURE() << "click " << click << " on [" << input.level << "] [" << input.rise << "] ["
                          << input.hours << "] [" << input.threshold << "]: " << boxes.size() << " boxes for "
                          << (expected.failure ? "the failure " + *expected.failure : std::string("no failure"))
                          << "; labels [" << form->Label10->text().toStdString() << "] ["
                          << form->Label12->text().toStdString() << "], expected [" << label10 << "] [" << label12
                          << "], focus on "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                          : std::string("nothing"));
        }
        if (click == kFirstClicks) heapAfterFirst = HeapInUse();
        if (click == kHalfClicks) {
            heapAtHalf = HeapInUse();
            residentAtHalf = ResidentBytes();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long heapAtEnd = HeapInUse(), residentAtEnd = ResidentBytes();
    QPixmapCache::clear();
    const long heapWithoutPixmaps = HeapInUse();

    EXPECT_TRUE(answerer.AllAsStated()) << "a box was not the modal window, or not in plain text";
    // The generated texts reach every kind of outcome.
    EXPECT_GT(failures, kClicks / 10);
    EXPECT_LT(failures, kClicks - kClicks / 10);
    EXPECT_GT(overflows, 0);
    EXPECT_GT(invalids, 0);
    EXPECT_GT(hugeCounts, 0);
    const auto mb = [](long bytes) { return bytes / 1048576.0; };
    std::printf("soak: %d clicks, %d failures answered OK (%d overflows, %d invalid operations), "
                "%d huge counts of hours run, %.1f s; heap in use %.3f MB after %d clicks, %.3f MB after %d, "
                "%.3f MB after the last, %.3f MB with the pixmap cache emptied; resident memory %.2f MB after %d "
                "clicks, %.2f MB after the last%s\n",
                kClicks, failures, overflows, invalids, hugeCounts, seconds, mb(heapAfterFirst), kFirstClicks,
                mb(heapAtHalf), kHalfClicks, mb(heapAtEnd), mb(heapWithoutPixmaps), mb(residentAtHalf), kHalfClicks,
                mb(residentAtEnd), WATERLEVEL_TEST_ASAN ? " (sanitizer build: not checked)" : "");
    if (!WATERLEVEL_TEST_ASAN) {
        ASSERT_GT(heapAtHalf, 0);
        ASSERT_GT(residentAtHalf, 0);
        EXPECT_LE(heapAtEnd - heapAtHalf, kHeapGrowthInSecondHalf)
            << "the heap in use grew between click " << kHalfClicks << " and the last: a leak of about "
            << (heapAtEnd - heapAtHalf) / (kClicks - kHalfClicks) << " bytes a click";
        EXPECT_LE(residentAtEnd - residentAtHalf, kResidentGrowthInSecondHalf)
            << "the resident memory grew between click " << kHalfClicks << " and the last";
        EXPECT_LE(heapWithoutPixmaps - heapAfterFirst, kHeapAboveFirstClicksWithoutPixmaps)
            << "with Qt's pixmap cache emptied, the heap still holds more than after " << kFirstClicks << " clicks";
    }
    delete Form1;
    Form1 = nullptr;
}

}  // namespace
