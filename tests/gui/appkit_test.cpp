// The layer under the window, with forms and handlers of the tests' own: building forms
// from stored layouts, the failure guard, the error box, the end of the program when a
// failure cannot be reported, and the reading order and names given to assistive
// technologies.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "appkit/accessibility.h"
#include "appkit/application.h"
#include "appkit/display_report.h"
#include "appkit/error_box.h"
#include "appkit/form_error.h"
#include "appkit/x11_window_names.h"
#include "exit_codes.h"
#include "manual_page.h"
#include "support/box_watcher.h"
#include "test_forms.h"

namespace {

using appkit::Application;
using appkit::ErrorBox;

const QString kTail = QStringLiteral("\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.");

// The title is the test program's own file name: the program's path as the window reads it.
TEST(ApplicationTitle, IsTheRunningProgramsFileName) {
    EXPECT_EQ(Application.Title(), QStringLiteral("gui_appkit_test"));
}

// The window class carries a title only where its Latin-1 string can hold it as it is.
TEST(ApplicationTitle, WindowClassIsTheTitleWhereItsTypeCanCarryIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"waterlevel", "waterlevel"}, {"water.level", "water.level"}, {"My Calc-2 (x)", "My Calc-2 (x)"},
        {"Größe", "Größe"},           {"a\u00a0b\u00ff", "a\u00a0b\u00ff"}, {"Уровень", "waterlevel"},
        {"a\tb", "waterlevel"},       {"", "waterlevel"},             {"calc\x7f", "waterlevel"},
        {"x\u0080", "waterlevel"},    {"水位", "waterlevel"},          {"Größe€", "waterlevel"},
    };
    for (const auto& [title, windowClass] : cases)
        EXPECT_EQ(appkit::WindowClassFor(QString::fromUtf8(title)), QString::fromUtf8(windowClass)) << title;
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("gui_appkit_test"));
}

// The manual pages, English and Russian, list the program's exit statuses, every one of them.
TEST(ManualPage, ExitStatusesAreTheProgramsOwn) {
    const std::vector<int> own(wl::shell::kExitStatuses.begin(), wl::shell::kExitStatuses.end());
    for (const auto& [page, heading] : {std::pair<const char*, const char*>{WATERLEVEL_MANUAL, "EXIT STATUS"},
                                        {WATERLEVEL_MANUAL_RU, "КОД ЗАВЕРШЕНИЯ"}}) {
        const std::optional<std::vector<int>> codes = wl::test::ManualExitStatuses(page, heading);
        if (!codes) GTEST_SKIP() << "groff is not installed";
        EXPECT_EQ(*codes, own) << page;
    }
}

// The report when no window system could be opened names the displays that Qt tried, in
// its order, and the missing package for a Wayland session without Qt's Wayland plugin.
TEST(NoDisplayReport, NamesTheDisplaysTriedAndTheMissingPackage) {
    const QString x = QStringLiteral("Tried the X display \":4242\" (DISPLAY).\n");
    const QString noX = QStringLiteral("Tried X11, but DISPLAY is not set.\n");
    const QString wayland = QStringLiteral("Tried the Wayland display \"wl-7\" (WAYLAND_DISPLAY).\n");
    const QString defaultWayland =
        QStringLiteral("Tried the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set).\n");
    const QString package = QStringLiteral("Qt's Wayland platform plugin is missing: install the package qt6-wayland.\n");
    struct Case {
        std::map<std::string, QString> env;
        bool plugin;
        QString report;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":4242"}}, true, x},
        {{}, false, noX},
        {{{"WAYLAND_DISPLAY", "wl-7"}}, true, wayland + noX},
        {{{"WAYLAND_DISPLAY", "wl-7"}}, false, wayland + noX + package},
        {{{"WAYLAND_DISPLAY", "wl-7"}, {"DISPLAY", ":4242"}}, false, wayland + x + package},
        {{{"XDG_SESSION_TYPE", "wayland"}}, false, defaultWayland + noX + package},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":4242"}}, false, x},
        // QT_QPA_PLATFORM names the platforms, with their options, and nothing else is tried.
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wl-7"}, {"DISPLAY", ":4242"}}, false, x},
        {{{"QT_QPA_PLATFORM", "wayland-egl;xcb:nograb"}, {"WAYLAND_DISPLAY", "wl-7"}}, false, wayland + noX + package},
        {{{"QT_QPA_PLATFORM", "vnc"}}, false, QStringLiteral("Tried the platform \"vnc\" (QT_QPA_PLATFORM).\n")},
    };
    for (const Case& c : cases) {
        const QString report = appkit::NoDisplayReport(
            [&](const char* name) {
                const auto it = c.env.find(name);
                return it == c.env.end() ? QString() : it->second;
            },
            c.plugin);
        EXPECT_EQ(report, c.report) << report.toStdString();
    }
}

// Shows a box and answers it with `answer` once it is up.
int Answer(ErrorBox& box, const std::function<void(ErrorBox&)>& answer) {
    QTimer::singleShot(0, &box, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        answer(box);
    });
    return box.Execute() ? QDialog::Accepted : QDialog::Rejected;
}

TEST(ErrorBoxDialog, LooksAndAnswersAsStated) {
    const QString message = QStringLiteral("<a href=\"http://example.org\">link</a> & <b>bold</b>");
    ErrorBox box(QStringLiteral("Title"), message);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(box.Text(), message + QStringLiteral(".") + kTail);
    auto* text = box.findChild<QLabel*>(QStringLiteral("Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().startsWith(message + QStringLiteral(".\n\nPress OK")));
    auto* icon = box.findChild<QLabel*>(QStringLiteral("Icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(box.OkButton()->text(), QStringLiteral("&OK"));
    EXPECT_EQ(box.CancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(box.OkButton()->isDefault());
    EXPECT_FALSE(box.CancelButton()->isDefault());
    EXPECT_TRUE(box.isModal());

    struct Case {
        const char* how;
        std::function<void(ErrorBox&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter", [](ErrorBox& b) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &b, Qt::Key_Return); }, QDialog::Accepted},
        {"Alt+O", [](ErrorBox& b) { QTest::keyClick(&b, Qt::Key_O, Qt::AltModifier); }, QDialog::Accepted},
        {"OK", [](ErrorBox& b) { b.OkButton()->click(); }, QDialog::Accepted},
        {"Escape", [](ErrorBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel", [](ErrorBox& b) { b.CancelButton()->click(); }, QDialog::Rejected},
        {"close box", [](ErrorBox& b) { b.windowHandle()->close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        ErrorBox answered(QStringLiteral("Title"), message);
        EXPECT_EQ(Answer(answered, [&](ErrorBox& b) {
                      // The buttons, left to right: OK, then Cancel; OK has the focus.
                      EXPECT_LT(b.OkButton()->x(), b.CancelButton()->x());
                      EXPECT_EQ(b.OkButton()->y(), b.CancelButton()->y());
                      EXPECT_EQ(QApplication::focusWidget(), b.OkButton());
                      c.act(b);
                  }),
                  c.result)
            << c.how;
    }
}

// Minimised or hidden by anything but an answer, the box is shown again and focused,
// still waiting for its answer, which keeps its meaning; it offers no minimise button.
TEST(ErrorBoxDialog, CannotBeLostByMinimisingOrHiding) {
    QWidget main;
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    struct Case {
        const char* how;
        std::function<void(ErrorBox&)> lose;
    };
    const Case cases[] = {
        {"minimised by the window system", [](ErrorBox& b) { b.windowHandle()->setWindowState(Qt::WindowMinimized); }},
        {"hidden, then the main window activated",
         [&main](ErrorBox& b) {
             b.hide();
             main.activateWindow();
         }},
    };
    for (const Case& c : cases) {
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(c.how) + (ok ? ", OK" : ", Cancel"));
            ErrorBox box(QStringLiteral("Title"), QStringLiteral("lost"), &main);
            EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_EQ(Answer(box, [&](ErrorBox& b) {
                          c.lose(b);
                          EXPECT_TRUE(QTest::qWaitFor([&] {
                              return b.isVisible() && !b.isMinimized() && b.windowHandle()->isExposed() &&
                                     QApplication::activeWindow() == &b;
                          }));
                          EXPECT_EQ(QApplication::focusWidget(), b.OkButton());
                          EXPECT_EQ(QApplication::activeModalWidget(), &b);
                          QWidget* focus = QApplication::focusWidget();
                          QTest::keyClick(focus != nullptr ? focus : &b, ok ? Qt::Key_Return : Qt::Key_Escape);
                      }),
                      ok ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}

// A message wider than the screen, in one long word or in many words, is shown on as
// many lines as it needs, so that the box with its buttons stays on the screen; a
// message that fits keeps its lines as they are.
TEST(ErrorBoxDialog, LongMessageIsWrappedToKeepTheBoxOnTheScreen) {
    const QString shortMessage = QStringLiteral("\"abc\" is an invalid float");
    const QString oneWord = QStringLiteral("\"") + QString(600, u'7') + QStringLiteral("x\" is an invalid float");
    const QString words = QStringLiteral("\"") + QStringLiteral("12 ").repeated(300) + QStringLiteral("\" is an invalid float");
    for (const QString& message : {shortMessage, oneWord, words}) {
        SCOPED_TRACE(message.left(20).toStdString());
        ErrorBox box(QStringLiteral("Title"), message);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* text = box.findChild<QLabel*>(QStringLiteral("Text"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString(box.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.frameGeometry().width(), screen.width());
        EXPECT_LE(box.frameGeometry().height(), screen.height());
        for (QWidget* part : {static_cast<QWidget*>(text), static_cast<QWidget*>(box.OkButton()),
                              static_cast<QWidget*>(box.CancelButton())})
            EXPECT_TRUE(box.rect().contains(part->geometry())) << part->objectName().toStdString();
        const QFontMetrics metrics(text->font());
        const int firstLine = metrics.horizontalAdvance(message + u'.');
        if (message == shortMessage) {
            // As a plain label shows it: four lines, as wide as the longest.
            QLabel plain;
            plain.setFont(text->font());
            plain.setTextFormat(Qt::PlainText);
            plain.setText(text->text());
            EXPECT_EQ(text->size(), plain.sizeHint());
        } else {
            ASSERT_GT(firstLine, text->width());
            // Tall enough for the first line broken into pieces no wider than the label.
            const int pieces = (firstLine + text->width() - 1) / text->width();
            EXPECT_GE(text->height(), (pieces + 3) * metrics.height());
        }
    }
}

// What the view copies between document positions `from` and `to`.
QString CopiedFrom(QPlainTextEdit* view, int from, int to) {
    QTextCursor cursor(view->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QGuiApplication::clipboard()->clear();
    view->copy();
    return QGuiApplication::clipboard()->text();
}

// A message that does not fit the screen as a label, by its length or by its lines: a
// box within the screen's available area, the text in a read-only view that scrolls,
// copies exactly the text it shows, and leaves the buttons, their keys and the focus as
// in every box.
TEST(ErrorBoxDialog, MessageTooLongForTheScreenScrollsInABoxThatFits) {
    const QString digits = QStringLiteral("\"") + QString(1000 * 1000, u'1') + QStringLiteral("x\" is an invalid float");
    // Pairs of surrogates and combining marks across the places a long line is held in pieces.
    QString mixed;
    for (int i = 0; i < 6000; ++i) mixed += i % 3 == 0 ? QStringLiteral("\U0001F600") : QStringLiteral("e\u0301");
    const QString messages[] = {
        digits.left(12000),
        digits.left(100 * 1000),
        digits,
        mixed,
        QStringLiteral("a line\n").repeated(300),   // short lines, too many for the screen
        QStringLiteral("12 ").repeated(20000),       // words
    };
    for (const QString& message : messages) {
        SCOPED_TRACE(std::to_string(message.size()) + " characters: " + message.left(12).toStdString());
        ErrorBox box(QStringLiteral("Title"), message);
        ASSERT_TRUE(box.Scrolls());
        auto* view = qobject_cast<QPlainTextEdit*>(box.TextWidget());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->objectName(), QStringLiteral("Text"));
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.frameGeometry().width(), screen.width());
        EXPECT_LE(box.frameGeometry().height(), screen.height());
        for (QWidget* part : {static_cast<QWidget*>(view), static_cast<QWidget*>(box.OkButton()),
                              static_cast<QWidget*>(box.CancelButton())}) {
            EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
            EXPECT_TRUE(box.rect().contains(part->geometry())) << part->objectName().toStdString();
        }
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

        // Copied whole, and in parts that begin at the start or end at the end (wherever
        // they stop, the text copied is the text shown there).
        const QString shown = box.ShownText();
        const int end = view->document()->characterCount() - 1;
        EXPECT_EQ(CopiedFrom(view, 0, end), shown);
        for (const int at : {1, 4095, 4096, 4097, 9000, end / 2, end - 1}) {
            if (at <= 0 || at >= end) continue;
            const QString head = CopiedFrom(view, 0, at);
            EXPECT_EQ(head, shown.left(head.size())) << "up to " << at;
            const QString tail = CopiedFrom(view, at, end);
            EXPECT_EQ(tail, shown.right(tail.size())) << "from " << at;
            EXPECT_EQ(head.size() + tail.size(), shown.size()) << at;
        }
        box.hide();
    }

    // The keys, with the focus on OK as the box opens and with it in the text.
    struct Case {
        const char* how;
        bool inText;
        std::function<void(ErrorBox&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter", false, [](ErrorBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, QDialog::Accepted},
        {"Enter in the text", true, [](ErrorBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, QDialog::Accepted},
        {"Alt+O in the text", true, [](ErrorBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier); }, QDialog::Accepted},
        {"Escape", false, [](ErrorBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, QDialog::Rejected},
        {"Escape in the text", true, [](ErrorBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel", false, [](ErrorBox& b) { b.CancelButton()->click(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        ErrorBox box(QStringLiteral("Title"), digits);
        EXPECT_EQ(Answer(box, [&](ErrorBox& b) {
                      EXPECT_EQ(QApplication::focusWidget(), b.OkButton());
                      EXPECT_TRUE(b.OkButton()->isDefault());
                      EXPECT_LT(b.OkButton()->x(), b.CancelButton()->x());
                      if (c.inText) {
                          // Tab goes from OK to Cancel, then into the text.
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                          EXPECT_EQ(QApplication::focusWidget(), b.CancelButton());
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                          EXPECT_EQ(QApplication::focusWidget(), b.TextWidget());
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
                      }
                      c.act(b);
                  }),
                  c.result)
            << c.how;
    }
}

class Layer : public ::testing::Test {
protected:
    void TearDown() override {
        delete form;
        form = nullptr;
        appkit::RequireDerivedFormResource = true;
    }
    TTestForm* form = nullptr;
};

TEST_F(Layer, BuildsAFormFromItsLayoutFoundIgnoringCase) {
    form = new TTestForm;
    form->Build(Application.Host());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Test form"));
    EXPECT_EQ(form->size(), QSize(300, 120));
    EXPECT_EQ(form->pos(), QPoint(10, 20));
    ASSERT_NE(form->Label1, nullptr);
    ASSERT_NE(form->Edit1, nullptr);
    ASSERT_NE(form->FailButton, nullptr);
    EXPECT_EQ(form->FailButton->objectName(), QStringLiteral("FailButton"));
    // The creation order is the stored order.
    QStringList names;
    for (QObject* child : form->children())
        if (child->isWidgetType()) names << child->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Label1"), QStringLiteral("Edit1"), QStringLiteral("FailButton"),
                                  QStringLiteral("Unbound")}));
    // The label sized itself to its text, shown as plain text; the edit box to its font.
    const QFontMetrics metrics(form->Label1->font());
    EXPECT_EQ(form->Label1->text(), QStringLiteral("<b>bold?</b>"));
    EXPECT_EQ(form->Label1->width(), metrics.horizontalAdvance(QStringLiteral("<b>bold?</b>")));
    EXPECT_EQ(form->Label1->height(), metrics.height());
    EXPECT_EQ(form->Edit1->width(), 120);
    EXPECT_EQ(form->Edit1->height(), form->Edit1->sizeHint().height());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TTestForm::FindFormResource(QStringLiteral("TTESTFORM")), QStringLiteral(":/forms/ttestform"));
}

TEST_F(Layer, MissingLayoutFailsAndLeavesTheVariableNone) {
    TNoLayoutForm* noLayout = reinterpret_cast<TNoLayoutForm*>(0x1);
    try {
        Application.CreateForm(noLayout);
        ADD_FAILURE() << "no failure";
    } catch (const appkit::FormError& e) {
        EXPECT_STREQ(e.what(),
                     "Form resource TNoLayoutForm not found. For resourceless forms CreateNew constructor "
                     "must be used. See the global variable RequireDerivedFormResource.");
    }
    EXPECT_EQ(noLayout, nullptr);
    EXPECT_EQ(Application.MainForm(), nullptr);
    // Without the requirement, such a form is built empty.
    appkit::RequireDerivedFormResource = false;
    TNoLayoutForm empty;
    EXPECT_NO_THROW(empty.Build(Application.Host()));
}

TEST_F(Layer, UnknownHandlerFailsTheConstruction) {
    TBadHandlerForm* bad = nullptr;
    try {
        Application.CreateForm(bad);
        ADD_FAILURE() << "no failure";
    } catch (const appkit::FormError& e) {
        EXPECT_STREQ(e.what(), "Method NoSuchClick not found");
    }
    EXPECT_EQ(bad, nullptr);
}

TEST_F(Layer, GuardReportsEachFailureOfAHandlerAndTheLoopGoesOn) {
    form = new TTestForm;
    form->Build(Application.Host());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    wl::test::BoxWatcher watcher;
    form->Edit1->setText(QStringLiteral("first"));
    form->FailButton->click();
    form->Edit1->setText(QStringLiteral("second."));
    QTest::mouseClick(form->FailButton, Qt::LeftButton);
    ASSERT_EQ(watcher.Seen().size(), 2u);
    EXPECT_EQ(watcher.Seen()[0].text, QStringLiteral("first.") + kTail);
    EXPECT_EQ(watcher.Seen()[1].text, QStringLiteral("second.") + kTail);
    EXPECT_EQ(watcher.Seen()[0].title, QStringLiteral("gui_appkit_test"));
    // What the handler did before it failed stays.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("click 2 from FailButton"));
    // Each box answered OK leaves the guard ready for the next failure, which has a box
    // of its own; a handler that does not fail shows nothing.
    form->FailButton->click();
    EXPECT_EQ(watcher.Seen().size(), 3u);
    Application.Host().guard->Call([] {});
    EXPECT_EQ(watcher.Seen().size(), 3u);
}

TEST_F(Layer, FailureWhileTheBoxIsUpEndsTheProgramWith0) {
    EXPECT_EXIT(
        {
            QTimer::singleShot(10000, [] { std::_Exit(5); });  // a hang fails the test
            wl::test::BoxWatcher watcher([](QWidget*) {
                // Instead of an answer, another failure while the first is shown.
                Application.Host().guard->Call([] { throw std::runtime_error("second"); });
                std::_Exit(3);  // not reached
            });
            Application.Host().guard->Call([] { throw std::runtime_error("first"); });
            std::_Exit(4);  // not reached
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Layer, CancelEndsTheProgramWith0) {
    EXPECT_EXIT(
        {
            QTimer::singleShot(10000, [] { std::_Exit(5); });  // a hang fails the test
            wl::test::BoxWatcher watcher([](QWidget* box) {
                QTimer::singleShot(0, box, [box] { static_cast<ErrorBox*>(box)->CancelButton()->click(); });
            });
            Application.Host().guard->Call([] { throw std::runtime_error("failure"); });
            std::_Exit(4);  // not reached
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Layer, FailureAfterTerminationShowsNoBox) {
    EXPECT_EXIT(
        {
            QTimer::singleShot(10000, [] { std::_Exit(5); });  // a hang fails the test
            wl::test::BoxWatcher watcher;
            Application.Terminate();
            Application.Host().guard->Call([] { throw std::runtime_error("late"); });
            QApplication::processEvents();
            std::_Exit(watcher.Seen().empty() ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
}

// The scrolling view breaks its lines as a label does: each shown line within the view's
// width and as full as its words allow, broken after a blank wherever the line has one,
// within a word only where the word is longer than a line, with no short line left at
// any fixed count of characters.
TEST(ErrorBoxDialog, ScrollingViewBreaksLinesAtWords) {
    QString words;
    for (int i = 0; words.size() < 300000; ++i) words += QStringLiteral("word%1 ").arg(i, 4, 10, QChar(u'0'));
    QString mixed;   // words of every length, one longer than a line among them
    for (int i = 0; mixed.size() < 50000; ++i) mixed += QString(1 + (i * 7) % 23, QChar(u'a' + i % 26)) + u' ';
    mixed.insert(20000, QString(500, u'x') + u' ');
    const QString digits = QStringLiteral("\"") + QString(100000, u'1') + QStringLiteral("x\" is an invalid float");
    for (const QString& message : {words, mixed, digits}) {
        SCOPED_TRACE(message.left(20).toStdString());
        ErrorBox box(QStringLiteral("Title"), message);
        ASSERT_TRUE(box.Scrolls());
        auto* view = qobject_cast<QPlainTextEdit*>(box.TextWidget());
        ASSERT_NE(view, nullptr);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QFontMetricsF metrics(view->font());
        const double width = view->viewport()->width() - 2 * view->document()->documentMargin();
        const bool hasBlanks = message.contains(u' ');
        int stubs = 0;
        for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next()) {
            const QString line = block.text();
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << line.toStdString();
            const QTextBlock next = block.next();
            if (!next.isValid() || next.userState() != 1) continue;   // the end of a line of the text
            const QString following = next.text();
            if (hasBlanks && following.size() > 1 && line.back() != u' ') {
                // Within a word: only a word longer than a whole line.
                const qsizetype from = line.lastIndexOf(u' ') + 1;
                const QString word = line.mid(from) + following.left(following.indexOf(u' '));
                EXPECT_GT(metrics.horizontalAdvance(word), width) << "broken within \"" << word.toStdString() << "\"";
            }
            // Full: the next word (or character) would not have fitted.
            const qsizetype nextWordEnd = line.back() == u' ' ? following.indexOf(u' ') : 1;
            const QString longer = line + following.left(nextWordEnd < 0 ? following.size() : nextWordEnd);
            if (metrics.horizontalAdvance(longer.trimmed()) <= width - 3) ++stubs;
        }
        EXPECT_EQ(stubs, 0) << "shown lines shorter than their words allow";
        // Every block is one shown line of the view.
        for (QTextBlock block = view->document()->firstBlock(); block.isValid() && block.blockNumber() < 200;
             block = block.next()) {
            if (block.layout()->lineCount() > 0) {
                EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
            }
        }
        box.hide();
    }
}

// What assistive technologies are told of the layer's windows and controls.

// The message is read once: from the label that shows it, or, where the text scrolls, from
// the alert's description.
TEST(ErrorBoxAccessible, AShortMessageIsReadFromItsLabelAlone) {
    appkit::ErrorBox box(QStringLiteral("waterlevel"), QStringLiteral("Floating point overflow"));
    ASSERT_FALSE(box.Scrolls());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Description), QString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box.TextWidget())->text(QAccessible::Name), box.ShownText());
}

TEST(ErrorBoxAccessible, TheWholeOfAHugeMessageIsTheDescription) {
    const QString message(1000000, u'7');
    appkit::ErrorBox box(QStringLiteral("waterlevel"), message);
    const QString description = QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Description);
    const QString expected = message + QStringLiteral(
        ".\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
    EXPECT_EQ(description.size(), expected.size());
    EXPECT_TRUE(description == expected);
}

// Reading order of controls placed by their geometry: (x, y, width, height) in creation
// order, and the expected order by creation index.
TEST(ReadingOrder, LineByLineFromTheTopEachFromTheLeft) {
    struct Case {
        const char* what;
        std::vector<QRect> controls;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one line, created right to left", {{200, 10, 50, 20}, {100, 12, 50, 20}, {10, 10, 50, 20}}, {2, 1, 0}},
        {"a control lower but above the line's middle joins it", {{100, 10, 50, 20}, {10, 19, 50, 20}}, {1, 0}},
        {"a control at the line's middle starts the next line", {{100, 10, 50, 20}, {10, 20, 50, 20}}, {0, 1}},
        {"lines from the top whatever the creation order",
         {{10, 100, 50, 20}, {10, 10, 50, 20}, {80, 55, 50, 20}, {10, 50, 50, 30}}, {1, 3, 2, 0}},
        {"the same place keeps creation order", {{10, 10, 50, 20}, {10, 10, 50, 20}}, {0, 1}},
        {"a tall control takes in what starts above its middle",
         {{10, 10, 50, 100}, {0, 50, 50, 20}, {5, 70, 50, 20}}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        QList<QWidget*> controls;
        for (const QRect& r : c.controls) {
            auto* w = new QWidget(&parent);
            w->setGeometry(r);
            controls.append(w);
        }
        const QList<QWidget*> ordered = appkit::ReadingOrder(controls);
        std::vector<int> order;
        for (QWidget* w : ordered) order.push_back(static_cast<int>(controls.indexOf(w)));
        EXPECT_EQ(order, c.order);
    }
}

// Names from captions on controls of a plain parent.
TEST(NameFromCaption, EditBoxByItsTrimmedCaptionLabelAsOneSentence) {
    QWidget parent;
    auto* caption = new QLabel(QStringLiteral("  Уровень  "), &parent);
    auto* edit = new QWidget(&parent);
    auto* lead = new QLabel(QStringLiteral("Через "), &parent);
    auto* result = new QLabel(QStringLiteral("5 ч"), &parent);
    auto* empty = new QLabel(QString(), &parent);
    auto* emptyResult = new QLabel(QStringLiteral("да"), &parent);
    auto* lone = new QLabel(QStringLiteral("сам"), &parent);
    lone->setAccessibleName(QStringLiteral("своё"));
    caption->setBuddy(edit);
    lead->setBuddy(result);
    empty->setBuddy(emptyResult);

    for (QWidget* w : parent.findChildren<QWidget*>()) appkit::NameFromCaption(w);
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Уровень"));
    EXPECT_EQ(result->accessibleName(), QStringLiteral("Через 5 ч"));
    EXPECT_EQ(emptyResult->accessibleName(), QStringLiteral("да"));
    EXPECT_EQ(lone->accessibleName(), QStringLiteral("своё")) << "no caption: the name stays";
    EXPECT_EQ(caption->accessibleName(), QString()) << "a caption is read as it is shown";

    appkit::NameFromCaption(result, QString());
    EXPECT_EQ(result->accessibleName(), QStringLiteral("Через")) << "no text of its own: the caption alone";
    EXPECT_EQ(appkit::CaptionOf(result), lead);
    EXPECT_EQ(appkit::CaptionOf(lead), nullptr);
    EXPECT_EQ(appkit::CaptionOf(&parent), nullptr);
}

}  // namespace
