// The main window TForm1 in the test process: its start state, keyboard and mouse rules,
// the result labels, the error box of a failing click, the re-read of the separators, and
// the window as assistive technologies see it.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "appkit/application.h"
#include "appkit/error_box.h"
#include "format_settings.h"
#include "support/box_watcher.h"
#include "x_server.h"
#include "unit1/unit1.h"

namespace {

using appkit::TEdit;

const QString kUnknown = QStringLiteral("неизвестно");

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        Form1 = new TForm1;
        Form1->Build(appkit::Application.Host());
        Form1->show();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        form = Form1;
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    static QWidget* Focus() { return QApplication::focusWidget(); }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
    void Fill(const char* e1, const char* e2, const char* e3, const char* e4) {
        form->Edit1->setText(QString::fromUtf8(e1));
        form->Edit2->setText(QString::fromUtf8(e2));
        form->Edit3->setText(QString::fromUtf8(e3));
        form->Edit4->setText(QString::fromUtf8(e4));
    }
    // The name of a key for messages (QTest::toString hands over a copy to delete).
    static std::string KeyName(Qt::Key key) {
        const std::unique_ptr<char[]> name(QTest::toString(key));
        return name ? std::string(name.get()) : std::string();
    }
    static bool WholeTextSelected(TEdit* edit) {
        return edit->hasSelectedText() && edit->selectedText() == edit->text();
    }

    TForm1* form = nullptr;
};

TEST_F(Window, StartState) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Уровень воды Ксарти Тилмарн"));
    EXPECT_EQ(form->size(), QSize(641, 254));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(235, 98));
    EXPECT_EQ(form->minimumSize(), QSize(0, 0));
    EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_FALSE(form->isMaximized() || form->isMinimized());
    EXPECT_TRUE(form->windowFlags() & Qt::Window);
    EXPECT_EQ(Focus(), form->Edit1);
    EXPECT_FALSE(form->Edit1->hasSelectedText());
    for (TEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4}) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(edit->placeholderText().isEmpty());
        EXPECT_EQ(edit->maxLength(), INT_MAX);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->height(), edit->sizeHint().height());
        EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_EQ(form->Label10->text(), kUnknown);
    EXPECT_EQ(form->Label12->text(), kUnknown);
    EXPECT_FALSE(form->Button1->isDefault());
    EXPECT_FALSE(form->Button1->autoDefault());
    EXPECT_EQ(form->Button1->size(), QSize(285, 32));
    // The fields, in their stated order, each bound to the control of its name.
    const char* fields[] = {"Button1", "Edit1", "Edit2", "Edit3", "Edit4", "Label1", "Label10", "Label11",
                            "Label12", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9"};
    const QMetaObject* meta = form->metaObject();
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), static_cast<int>(std::size(fields)));
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i) {
        const QMetaProperty p = meta->property(meta->propertyOffset() + i);
        EXPECT_STREQ(p.name(), fields[i]);
        QObject* bound = p.read(form).value<QObject*>();
        ASSERT_NE(bound, nullptr) << fields[i];
        EXPECT_EQ(bound->objectName(), QString::fromLatin1(fields[i]));
        EXPECT_EQ(bound->parent(), form);
    }
    for (appkit::TLabel* label : form->findChildren<appkit::TLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
        EXPECT_EQ(label->height(), QFontMetrics(label->font()).height());
    }
    // The application icon, in six sizes, is the window's.
    QList<int> sides;
    for (const QSize s : QApplication::windowIcon().availableSizes()) sides << s.width();
    EXPECT_EQ(sides, (QList<int>{16, 32, 48, 64, 128, 256}));
    EXPECT_EQ(form->windowIcon().pixmap(48, 48).size(), QSize(48, 48));
    EXPECT_EQ(form->windowIcon().pixmap(20, 20).size(), QSize(20, 20));
    // Scaled as a whole by the display's scale, whatever it is; 1 here.
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(), Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    EXPECT_EQ(form->devicePixelRatioF(), 1.0);
}

TEST_F(Window, TabOrderBothWaysWithWrap) {
    QWidget* order[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Button1};
    for (int i = 1; i <= 10; ++i) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(Focus(), order[i % 5]) << "Tab " << i;
    }
    for (int i = 1; i <= 10; ++i) {
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(Focus(), order[(10 - i) % 5]) << "Shift+Tab " << i;
    }
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), form->Button1);
}

TEST_F(Window, TabWithCtrlOrAltMovesNothing) {
    for (QWidget* start : std::initializer_list<QWidget*>{form->Edit1, form->Edit3, form->Button1}) {
        start->setFocus(Qt::OtherFocusReason);
        for (auto mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                          Qt::ControlModifier | Qt::ShiftModifier, Qt::AltModifier | Qt::ShiftModifier}) {
            Key(Qt::Key_Tab, mods);
            EXPECT_EQ(Focus(), start) << start->objectName().toStdString();
        }
    }
    EXPECT_TRUE(form->Edit1->text().isEmpty());
}

TEST_F(Window, WholeTextIsSelectedOnEntryByKeyboard) {
    Fill("1", "10", "5", "1,5");
    // Tab, Shift+Tab, and the arrow keys from the button.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), form->Edit2);
    EXPECT_TRUE(WholeTextSelected(form->Edit2));
    EXPECT_TRUE(form->Edit2->EntryFlag());
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(WholeTextSelected(form->Edit1));
    form->Button1->setFocus(Qt::OtherFocusReason);
    Key(Qt::Key_Down);
    EXPECT_EQ(Focus(), form->Edit1);
    EXPECT_TRUE(WholeTextSelected(form->Edit1));
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    Key(Qt::Key_Up);
    EXPECT_EQ(Focus(), form->Edit4);
    EXPECT_TRUE(WholeTextSelected(form->Edit4));
    // Typing replaces the selected text.
    QTest::keyClicks(Focus(), QStringLiteral("2"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("2"));
    // Leaving clears the entry flag.
    Key(Qt::Key_Tab);
    EXPECT_FALSE(form->Edit4->EntryFlag());
}

TEST_F(Window, FirstClickSelectsTheWholeTextAndASecondClickDoesNot) {
    Fill("1", "10", "5", "1,5");
    TEdit* edit = form->Edit3;
    const QPoint inside(5, edit->height() / 2);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(Focus(), edit);
    EXPECT_FALSE(edit->EntryFlag());
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_TRUE(WholeTextSelected(edit));
    EXPECT_TRUE(edit->EntryFlag());
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, inside, 300);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(Focus(), edit);
}

// The box's own context menu does not take the focus from it: when the menu closes, the
// caret and the selection are as they were and the entry flag is kept.
TEST_F(Window, ContextMenuOfAnEditBoxLeavesItsSelectionAlone) {
    Fill("123456", "10", "2500", "1,5");
    for (TEdit* edit : {form->Edit1, form->Edit3}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->EntryFlag());
        for (const bool partly : {false, true}) {
            if (partly)
                edit->setSelection(1, 1);
            else
                edit->setCursorPosition(1);
            const QString selected = edit->selectedText();
            const QPoint inside(5, edit->height() / 2);
            QContextMenuEvent request(QContextMenuEvent::Mouse, inside, edit->mapToGlobal(inside));
            QApplication::sendEvent(edit, &request);
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_NE(menu, nullptr);
            menu->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return Focus() == edit; }, 2000));
            EXPECT_EQ(edit->selectedText(), selected);
            EXPECT_EQ(edit->cursorPosition(), partly ? 2 : 1);
            EXPECT_TRUE(edit->EntryFlag());
        }
        // A later click still places the caret.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, edit->height() / 2));
        EXPECT_FALSE(edit->hasSelectedText());
    }
}

TEST_F(Window, EnterInAnEditBoxSelectsItsTextAndRunsNothing) {
    Fill("1", "10", "5", "1,5");
    for (TEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4}) {
        for (auto mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->deselect();
            edit->setCursorPosition(0);
            Key(Qt::Key_Return, mods);
            EXPECT_TRUE(WholeTextSelected(edit)) << edit->objectName().toStdString();
            EXPECT_EQ(Focus(), edit);
        }
        Key(Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(WholeTextSelected(edit));
    }
    EXPECT_EQ(form->Label10->text(), kUnknown);
    EXPECT_EQ(form->Label12->text(), kUnknown);
}

TEST_F(Window, EnterAndSpaceOnTheButtonRunTheCalculation) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool runs;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},       {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},        {Qt::Key_Return, Qt::ShiftModifier, false},
        {Qt::Key_Return, Qt::ControlModifier, false}, {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyName(c.key));
        Fill("1", "10", "5", "1.5");
        form->Label10->SetCaption(kUnknown);
        form->Button1->setFocus(Qt::OtherFocusReason);
        Key(c.key, c.mods);
        EXPECT_EQ(form->Label10->text(), c.runs ? QStringLiteral("5 ч уровень составит 1.61 метров") : kUnknown);
        EXPECT_EQ(Focus(), form->Button1);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Window, EnterCountsOnlyWhenReleasedWhereItWasPressed) {
    Fill("1", "10", "5", "1.5");
    form->Edit4->setFocus(Qt::OtherFocusReason);
    QTest::keyPress(form->Edit4, Qt::Key_Return);
    form->Button1->setFocus(Qt::OtherFocusReason);
    QTest::keyRelease(form->Button1, Qt::Key_Return);
    EXPECT_EQ(form->Label10->text(), kUnknown);
    // Pressed on the button, released elsewhere.
    QTest::keyPress(form->Button1, Qt::Key_Return);
    form->Edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyRelease(form->Edit1, Qt::Key_Return);
    form->Button1->setFocus(Qt::OtherFocusReason);
    QTest::keyRelease(form->Button1, Qt::Key_Return);
    EXPECT_EQ(form->Label10->text(), kUnknown);
}

TEST_F(Window, ArrowKeysOnTheButtonMoveTheFocus) {
    const std::pair<Qt::Key, TEdit* TForm1::*> moves[] = {
        {Qt::Key_Right, &TForm1::Edit1}, {Qt::Key_Down, &TForm1::Edit1},
        {Qt::Key_Left, &TForm1::Edit4}, {Qt::Key_Up, &TForm1::Edit4}};
    for (const auto& [key, target] : moves) {
        form->Button1->setFocus(Qt::OtherFocusReason);
        Key(key);
        EXPECT_EQ(Focus(), form->*target) << KeyName(key);
        for (auto mods : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                          Qt::KeyboardModifiers(Qt::AltModifier)}) {
            form->Button1->setFocus(Qt::OtherFocusReason);
            Key(key, mods);
            EXPECT_EQ(Focus(), form->Button1) << KeyName(key);
        }
    }
    // In an edit box the arrows move the caret and keep the focus.
    form->Edit2->setText(QStringLiteral("123"));
    form->Edit2->setFocus(Qt::OtherFocusReason);
    Key(Qt::Key_Left);
    Key(Qt::Key_Down);
    EXPECT_EQ(Focus(), form->Edit2);
    EXPECT_EQ(form->Edit2->cursorPosition(), 2);
}

TEST_F(Window, EscapeDoesNothing) {
    Fill("1", "10", "5", "1.5");
    for (QWidget* w : std::initializer_list<QWidget*>{form->Edit1, form->Edit4, form->Button1}) {
        w->setFocus(Qt::OtherFocusReason);
        Key(Qt::Key_Escape);
        EXPECT_EQ(Focus(), w);
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_EQ(form->Label10->text(), kUnknown);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("1"));
}

TEST_F(Window, ResultLabelsAreAsWideAsTheirTextFromTheirStoredLeftEdge) {
    const QString longThreshold = QStringLiteral("0").repeated(200) + QStringLiteral("1.5");
    Fill("1", "10", "5", longThreshold.toUtf8().constData());
    form->Button1->setFocus(Qt::OtherFocusReason);
    Key(Qt::Key_Space);
    ASSERT_EQ(form->Label12->text(), QStringLiteral("5 ч уровень превысит ") + longThreshold + QStringLiteral(" м"));
    ASSERT_EQ(form->Label10->text(), QStringLiteral("5 ч уровень составит 1.61 метров"));
    const QFontMetrics metrics(form->font());
    for (appkit::TLabel* label : {form->Label10, form->Label12}) {
        EXPECT_EQ(label->width(), metrics.horizontalAdvance(label->text()));
        EXPECT_EQ(label->height(), metrics.height());
    }
    EXPECT_EQ(form->Label10->pos(), QPoint(32, 189));
    EXPECT_EQ(form->Label12->pos(), QPoint(56, 208));
    EXPECT_GT(form->Label12->x() + form->Label12->width(), form->width());  // runs past the edge
    EXPECT_EQ(form->size(), QSize(641, 254));
    // Markup in a caption is shown as it stands.
    const QString markup = QStringLiteral("<b>x</b> <a href=\"http://example.org\">link</a> &amp;");
    form->Label10->SetCaption(markup);
    EXPECT_EQ(form->Label10->text(), markup);
    EXPECT_EQ(form->Label10->width(), metrics.horizontalAdvance(markup));
}

TEST_F(Window, ResizingMovesAndStretchesNothing) {
    std::vector<QRect> before;
    for (QWidget* w : form->findChildren<QWidget*>()) before.push_back(w->geometry());
    for (const QSize size : {QSize(1200, 700), QSize(120, 60), QSize(641, 254)}) {
        form->resize(size);
        QApplication::processEvents();
        size_t i = 0;
        for (QWidget* w : form->findChildren<QWidget*>()) EXPECT_EQ(w->geometry(), before[i++]) << w->objectName().toStdString();
        EXPECT_TRUE(form->findChildren<QScrollBar*>().isEmpty());
    }
}

TEST_F(Window, FailingClickShowsTheBoxAndGivesTheFocusBack) {
    Fill("<a href=\"http://example.org\">y</a>", "10", "5", "1.5");
    form->Button1->setFocus(Qt::OtherFocusReason);
    wl::test::BoxWatcher watcher;
    Key(Qt::Key_Space);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    const wl::test::SeenBox& box = watcher.Seen()[0];
    EXPECT_EQ(box.title, appkit::Application.Title());
    const QString first = QStringLiteral("\"<a href=\"http://example.org\">y</a>\" is an invalid float.");
    EXPECT_EQ(box.text, first + QStringLiteral("\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
                                               "Press Cancel to kill the program."));
    EXPECT_EQ(box.shownText, first + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                                    "Press Cancel to kill the program."));
    EXPECT_TRUE(box.plainText);
    EXPECT_EQ(box.buttons, QStringLiteral("&OK Cancel"));
    EXPECT_TRUE(box.okDefault);
    EXPECT_TRUE(box.okFocused);
    EXPECT_TRUE(box.windowBlocked);
    // After OK: the window as it was, the focus on the button.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form && Focus() == form->Button1; }, 2000));
    EXPECT_EQ(form->Label10->text(), kUnknown);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("<a href=\"http://example.org\">y</a>"));
    // A failure in an hour leaves the labels as that hour's predecessor left them.
    Fill("1.89e304", "35", "38", "1");
    Key(Qt::Key_Space);
    ASSERT_EQ(watcher.Seen().size(), 2u);
    EXPECT_TRUE(watcher.Seen()[1].text.startsWith(QStringLiteral("Floating point overflow.\r\n")));
    EXPECT_EQ(form->Label12->text(), QStringLiteral("1 ч уровень превысит 1 м"));
    EXPECT_EQ(form->Label10->text(), kUnknown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Focus() == form->Button1; }, 2000));
}

// Sets the user's locale for the next read of the separators, and restores it.
class LocaleEnvironment {
public:
    LocaleEnvironment(const std::string& locpath, const char* locale)
        : oldAll_(qgetenv("LC_ALL")), oldPath_(qgetenv("LOCPATH")) {
        Set(locpath, locale);
    }
    ~LocaleEnvironment() {
        qputenv("LC_ALL", oldAll_);
        if (oldPath_.isEmpty()) qunsetenv("LOCPATH"); else qputenv("LOCPATH", oldPath_);
    }
    void Set(const std::string& locpath, const char* locale) {
        qputenv("LOCPATH", QByteArray::fromStdString(locpath));
        qputenv("LC_ALL", locale);
    }

private:
    QByteArray oldAll_, oldPath_;
};

TEST_F(Window, SeparatorsAreReadAgainOnTheLocaleChangeEvent) {
    const auto& locales = wl::test::GeneratedLocales();
    if (locales.path.empty()) GTEST_SKIP() << locales.why;
    Fill("1", "10", "5", "1");
    form->Button1->setFocus(Qt::OtherFocusReason);
    LocaleEnvironment env(locales.path, "de_DE.UTF-8");
    Key(Qt::Key_Space);
    const QString before = form->Label10->text();
    struct Case {
        const char* locale;
        char decimal;
        char thousand;
        const char* label10;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", ',', '.', "5 ч уровень составит 1,61 метров"},
        {"C", '.', ',', "5 ч уровень составит 1.61 метров"},
        // The re-read takes the first byte of ru_RU's U+202F.
        {"ru_RU.UTF-8", ',', '\xe2', "5 ч уровень составит 1,61 метров"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        env.Set(locales.path, c.locale);
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(form, &change);
        EXPECT_EQ(wl::shell::FormatSettings::Current().DecimalSeparator, c.decimal);
        EXPECT_EQ(wl::shell::FormatSettings::Current().ThousandSeparator, c.thousand);
        form->Edit4->setText(c.decimal == ',' ? QStringLiteral("1,5") : QStringLiteral("1.5"));
        Key(Qt::Key_Space);
        EXPECT_EQ(form->Label10->text(), QString::fromUtf8(c.label10));
    }
    (void)before;
}

// The window as assistive technologies see it, through Qt's accessibility interfaces.
// The name events that announce the results after each click need an active
// accessibility bridge: tests/gui/atspi reads them on the real bus.

QString NameOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

TEST_F(Window, AccessibleWindowIsAFrameNamedByItsCaptionWithItsControlsInReadingOrder) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Уровень воды Ксарти Тилмарн"));
    const std::vector<QWidget*> order = {
        form->Label1, form->Edit1, form->Label6, form->Label2, form->Edit2, form->Label4,
        form->Label3, form->Edit3, form->Label7, form->Label5, form->Edit4, form->Label8,
        form->Button1, form->Label10, form->Label12};  // the lead-ins are read within the results
    ASSERT_EQ(window->childCount(), static_cast<int>(order.size()));
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(child->object(), order[static_cast<size_t>(i)]) << i << " " << NameOf(child->object()).toStdString();
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), window) << i;
    }
    EXPECT_EQ(window->child(-1), nullptr);
    EXPECT_EQ(window->child(window->childCount()), nullptr);
    EXPECT_EQ(window->indexOfChild(nullptr), -1);
    EXPECT_EQ(window->indexOfChild(QAccessible::queryAccessibleInterface(qApp)), -1);
}

TEST_F(Window, AccessibleEachEditBoxIsNamedByItsCaptionAndDescribedByItsUnit) {
    const struct {
        appkit::TEdit* edit;
        appkit::TLabel* caption;
        const char* name;
        const char* unit;
    } boxes[] = {
        {form->Edit1, form->Label1, "Нач уровень", "м"},
        {form->Edit2, form->Label2, "За 1 час поднимется на", "%"},
        {form->Edit3, form->Label3, "Будет набираться", "ч"},
        {form->Edit4, form->Label5, "За сколько часов превысит", "м"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(b.edit);
        QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(b.caption);
        EXPECT_EQ(edit->role(), QAccessible::EditableText);
        EXPECT_EQ(edit->text(QAccessible::Name), QString::fromUtf8(b.name));
        EXPECT_EQ(edit->text(QAccessible::Description), QString::fromUtf8(b.unit));
        const auto labelledBy = edit->relations(QAccessible::Label);
        ASSERT_EQ(labelledBy.size(), 1);
        EXPECT_EQ(labelledBy[0].first, caption);
        const auto labelFor = caption->relations(QAccessible::Labelled);
        ASSERT_EQ(labelFor.size(), 1);
        EXPECT_EQ(labelFor[0].first, edit);
        // The caption is read as the edit box is named: without the blanks that place it,
        // which stay on the screen.
        EXPECT_EQ(caption->text(QAccessible::Name), QString::fromUtf8(b.name));
        EXPECT_EQ(b.caption->text().trimmed(), QString::fromUtf8(b.name));
    }
    EXPECT_EQ(NameOf(form->Button1), QStringLiteral("Выполнить расчеты"));
}

TEST_F(Window, AccessibleResultsAreWholeSentencesAfterEveryClick) {
    EXPECT_EQ(NameOf(form->Label10), QStringLiteral("За неизвестно"));
    EXPECT_EQ(NameOf(form->Label12), QStringLiteral("Через неизвестно"));
    // The lead-in is part of the name, not a caption of its own.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(form->Label10)->relations(QAccessible::Label).isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(form->Label9)->relations(QAccessible::Labelled).isEmpty());

    // Whole numbers only: the texts do not depend on the separators the process has.
    const struct {
        const char* texts[4];
        const char* level;  // how Label10 starts
    } clicks[] = {
        {{"1", "10", "5", "2"}, "5 ч уровень составит 1"},
        {{"1", "10", "5", "2"}, "5 ч уровень составит 1"},  // the same again
        {{"2", "0", "1", "3"}, "1 ч уровень составит 2"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.texts[0] + std::string(" ") + c.texts[1] + " " + c.texts[2] + " " + c.texts[3]);
        Fill(c.texts[0], c.texts[1], c.texts[2], c.texts[3]);
        form->Button1->click();
        EXPECT_TRUE(form->Label10->text().startsWith(QString::fromUtf8(c.level))) << form->Label10->text().toStdString();
        EXPECT_NE(form->Label12->text(), kUnknown);
        // The shown texts stay as they are; the names are the whole sentences.
        EXPECT_EQ(NameOf(form->Label10), QStringLiteral("За ") + form->Label10->text());
        EXPECT_EQ(NameOf(form->Label12), QStringLiteral("Через ") + form->Label12->text());
    }
}

// Before Qt 6.8 a click is announced through a child of the window: a notification.
constexpr int kAnnouncer = QT_VERSION < QT_VERSION_CHECK(6, 8, 0) ? 1 : 0;

TEST_F(Window, AccessibleEveryClickIsAnnouncedByANotificationThatChangesNothingOnTheScreen) {
    if (kAnnouncer == 0) GTEST_SKIP() << "Qt announces the results itself";
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    const int controls = window->childCount();
    Fill("1", "10", "5", "2");
    form->Button1->setFocus(Qt::TabFocusReason);
    form->Button1->click();
    ASSERT_EQ(window->childCount(), controls + 1);
    QAccessibleInterface* announcement = window->child(controls);
    EXPECT_EQ(announcement->role(), QAccessible::Notification);
    EXPECT_EQ(announcement->text(QAccessible::Name), NameOf(form->Label10) + u'\n' + NameOf(form->Label12));
    EXPECT_EQ(window->indexOfChild(announcement), controls);
    auto* announcer = qobject_cast<QWidget*>(announcement->object());
    ASSERT_NE(announcer, nullptr);
    EXPECT_TRUE(announcer->isVisible());
    EXPECT_EQ(announcer->size(), QSize(0, 0));
    EXPECT_EQ(announcer->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(announcement->state().focusable);

    // The same click again: one announcement, shown anew; the screen and the focus stay.
    QCoreApplication::processEvents();
    const QImage shown = form->grab().toImage();
    form->Button1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->childCount(), controls + 1);
    EXPECT_EQ(window->child(controls)->object(), announcer);
    EXPECT_TRUE(form->grab().toImage() == shown) << "the window looks exactly as before";
    EXPECT_EQ(Focus(), form->Button1);
    EXPECT_EQ(form->childAt(0, 0), nullptr) << "the announcement takes no mouse";
}

// From Qt 6.8 on, a click is announced by Qt itself: an announcement event of the window,
// which screen readers speak as they speak a live region, with no child of the window.
struct Announced {
    QObject* object;
    QString message;
    bool polite;
};
std::vector<Announced> announced;

void RecordAnnouncement(QAccessibleEvent* event) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        const auto* announcement = static_cast<QAccessibleAnnouncementEvent*>(event);
        announced.push_back({event->object(), announcement->message(),
                             announcement->politeness() == QAccessible::AnnouncementPoliteness::Polite});
    }
#else
    (void)event;
#endif
}

// What the accessibility bridge would be handed, recorded instead, while the test runs.
class AnnouncementRecorder {
public:
    AnnouncementRecorder() : wasActive_(QAccessible::isActive()), previous_(QAccessible::installUpdateHandler(RecordAnnouncement)) {
        announced.clear();
        QAccessible::setActive(true);
    }
    ~AnnouncementRecorder() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(wasActive_);
    }

private:
    bool wasActive_;
    QAccessible::UpdateHandler previous_;
};

TEST_F(Window, AccessibleEveryClickIsAnnouncedByQtsAnnouncementThatChangesNothingOnTheScreen) {
    if (kAnnouncer == 1) GTEST_SKIP() << "this Qt has no announcement of its own: a notification announces";
    AnnouncementRecorder recorder;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    const int controls = window->childCount();
    Fill("1", "10", "5", "2");
    form->Button1->setFocus(Qt::TabFocusReason);
    form->Button1->click();
    QCoreApplication::processEvents();
    const QString both = NameOf(form->Label10) + u'\n' + NameOf(form->Label12);
    EXPECT_TRUE(both.startsWith(QStringLiteral("За 5 ч уровень составит 1"))) << both.toStdString();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].object, form) << "the window announces";
    EXPECT_EQ(announced[0].message, both);
    EXPECT_TRUE(announced[0].polite) << "after what is being read, not cutting into it";
    EXPECT_EQ(window->childCount(), controls) << "no child of the window announces";

    // The same click again: announced again; the screen and the focus stay.
    const QImage shown = form->grab().toImage();
    form->Button1->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1].message, both);
    EXPECT_TRUE(form->grab().toImage() == shown) << "the window looks exactly as before";
    EXPECT_EQ(Focus(), form->Button1);

    // A failed click announces nothing.
    wl::test::BoxWatcher watcher([](QWidget* widget) { qobject_cast<appkit::ErrorBox*>(widget)->OkButton()->click(); });
    form->Edit1->setText(QStringLiteral("x"));
    form->Button1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(announced.size(), 2u) << "a failed click announced " << announced.back().message.toStdString();
}

TEST_F(Window, AccessibleFailedClickShowsTheErrorBoxAsAnAlertAndLeavesTheResults) {
    Fill("1", "10", "5", "2");
    form->Button1->click();
    const QString level = NameOf(form->Label10);
    const QString threshold = NameOf(form->Label12);

    struct SeenAlert {
        QAccessible::Role role = QAccessible::NoRole;
        QString name, description, text, icon, ok, okKeys, cancel;
        int formChildren = 0;
    } seen;
    wl::test::BoxWatcher watcher([&](QWidget* widget) {
        auto* box = qobject_cast<appkit::ErrorBox*>(widget);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
        seen.role = alert->role();
        seen.name = alert->text(QAccessible::Name);
        seen.description = alert->text(QAccessible::Description);
        seen.text = NameOf(box->TextWidget());
        seen.icon = NameOf(box->findChild<QLabel*>(QStringLiteral("Icon")));
        seen.ok = NameOf(box->OkButton());
        QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(box->OkButton());
        if (ok->actionInterface() != nullptr)
            seen.okKeys = ok->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(u' ');
        seen.cancel = NameOf(box->CancelButton());
        seen.formChildren = QAccessible::queryAccessibleInterface(form)->childCount();
        box->OkButton()->click();
    });
    form->Edit1->setText(QStringLiteral("x"));
    form->Button1->click();
    ASSERT_EQ(watcher.Seen().size(), 1u);

    EXPECT_EQ(seen.role, QAccessible::AlertMessage);
    EXPECT_EQ(seen.name, appkit::Application.Title());
    // The message is read once, from the box's label: the alert has no description too.
    EXPECT_EQ(seen.description, QString());
    EXPECT_EQ(seen.text, QString(watcher.Seen()[0].text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("\"x\" is an invalid float.\n\n"))) << seen.text.toStdString();
    EXPECT_EQ(seen.icon, QStringLiteral("Error"));
    EXPECT_EQ(seen.ok, QStringLiteral("OK"));
    EXPECT_EQ(seen.okKeys, QStringLiteral("Alt+O"));
    EXPECT_EQ(seen.cancel, QStringLiteral("Cancel"));
    // 15 controls are read (the lead-ins within the results), then the announcement.
    EXPECT_EQ(seen.formChildren, 15 + kAnnouncer) << "the box is a window of its own, not a control of the form";

    EXPECT_EQ(NameOf(form->Label10), level);
    EXPECT_EQ(NameOf(form->Label12), threshold);
}

}  // namespace
