// The window and the error box as assistive technologies see them in the test process,
// through Qt's accessibility interfaces: roles, names, descriptions, relations, the
// reading order, and the name events of the results after each click.

#include <gtest/gtest.h>

#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "appkit/accessibility.h"
#include "appkit/application.h"
#include "appkit/error_box.h"
#include "support/box_watcher.h"
#include "unit1/unit1.h"

namespace {

QString NameOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

class Accessible : public ::testing::Test {
protected:
    void SetUp() override {
        Form1 = new TForm1;
        Form1->Build();
        Form1->show();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        form = Form1;
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    void Fill(const char* e1, const char* e2, const char* e3, const char* e4) {
        form->Edit1->setText(QString::fromUtf8(e1));
        form->Edit2->setText(QString::fromUtf8(e2));
        form->Edit3->setText(QString::fromUtf8(e3));
        form->Edit4->setText(QString::fromUtf8(e4));
    }
    void Click() { form->Button1->click(); }

    TForm1* form = nullptr;
};

TEST_F(Accessible, WindowIsAFrameNamedByItsCaptionWithItsControlsInReadingOrder) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Уровень воды Ксарти Тилмарн"));
    const std::vector<QWidget*> order = {
        form->Label1, form->Edit1, form->Label6, form->Label2, form->Edit2, form->Label4,
        form->Label3, form->Edit3, form->Label7, form->Label5, form->Edit4, form->Label8,
        form->Button1, form->Label9, form->Label10, form->Label11, form->Label12};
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

TEST_F(Accessible, EachEditBoxIsNamedByItsCaptionAndDescribedByItsUnit) {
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
        // The caption itself is shown and read unchanged, blanks and all.
        EXPECT_EQ(caption->text(QAccessible::Name), b.caption->text());
    }
    EXPECT_EQ(NameOf(form->Button1), QStringLiteral("Выполнить расчеты"));
}

// The name events that announce them after each click need an active accessibility
// bridge: tests/gui/atspi reads them on the real bus.
TEST_F(Accessible, ResultsAreWholeSentencesAfterEveryClick) {
    EXPECT_EQ(NameOf(form->Label10), QStringLiteral("За неизвестно"));
    EXPECT_EQ(NameOf(form->Label12), QStringLiteral("Через неизвестно"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Label10)->relations(QAccessible::Label).value(0).first,
              QAccessible::queryAccessibleInterface(form->Label9));

    Fill("1", "10", "5", "1.5");
    const QString level = QStringLiteral("За 5 ч уровень составит 1.61 метров");
    const QString threshold = QStringLiteral("Через 5 ч уровень превысит 1.5 м");
    for (const char* click : {"new texts", "the same texts again"}) {
        SCOPED_TRACE(click);
        Click();
        EXPECT_EQ(NameOf(form->Label10), level);
        EXPECT_EQ(NameOf(form->Label12), threshold);
    }

    // Another result: the sentences follow the texts, which stay as they are shown.
    Fill("2", "0", "1", "3");
    Click();
    EXPECT_EQ(form->Label10->text(), QStringLiteral("1 ч уровень составит 2.00 метров"));
    EXPECT_EQ(NameOf(form->Label10), QStringLiteral("За 1 ч уровень составит 2.00 метров"));
    EXPECT_EQ(NameOf(form->Label12), QStringLiteral("Через ") + form->Label12->text());
}

TEST_F(Accessible, FailedClickShowsTheErrorBoxAsAnAlertAndLeavesTheResults) {
    Fill("1", "10", "5", "1.5");
    Click();
    const QString level = NameOf(form->Label10);
    const QString threshold = NameOf(form->Label12);

    struct SeenAlert {
        QAccessible::Role role = QAccessible::NoRole;
        QString name, description, icon, ok, okKeys, cancel;
        int formChildren = 0;
    } seen;
    wltest::BoxWatcher watcher([&](QWidget* widget) {
        auto* box = qobject_cast<appkit::ErrorBox*>(widget);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box);
        seen.role = alert->role();
        seen.name = alert->text(QAccessible::Name);
        seen.description = alert->text(QAccessible::Description);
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
    Click();
    ASSERT_EQ(watcher.Seen().size(), 1u);

    EXPECT_EQ(seen.role, QAccessible::AlertMessage);
    EXPECT_EQ(seen.name, appkit::Application.Title());
    EXPECT_EQ(seen.description, QString(watcher.Seen()[0].text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(seen.description.startsWith(QStringLiteral("\"x\" is an invalid float.\n\n"))) << seen.description.toStdString();
    EXPECT_EQ(seen.icon, QStringLiteral("Error"));
    EXPECT_EQ(seen.ok, QStringLiteral("OK"));
    EXPECT_EQ(seen.okKeys, QStringLiteral("Alt+O"));
    EXPECT_EQ(seen.cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(seen.formChildren, 17) << "the box is a window of its own, not a control of the form";

    EXPECT_EQ(NameOf(form->Label10), level);
    EXPECT_EQ(NameOf(form->Label12), threshold);
}

TEST(AccessibleBox, TheWholeOfAHugeMessageIsTheDescription) {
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
