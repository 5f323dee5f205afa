#include "accessibility.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>
#include <QtGlobal>

#include "error_box.h"
#include "form.h"
#include "label.h"

namespace appkit {

namespace {

// A label whose buddy is another label: its text starts that label's name.
bool IsLeadIn(const QObject* object) {
    const auto* label = qobject_cast<const QLabel*>(object);
    return label != nullptr && qobject_cast<const QLabel*>(label->buddy()) != nullptr;
}

// The child of a window that announcements are read from (Qt before 6.8): a notification
// of no size that takes no focus, no mouse and draws nothing.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("Announcement"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
    }
};

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(QWidget* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}
};

// A label of the layer, read by its text without the blanks that place it (unless it has a
// name of its own). A lead-in is part of the name of the label it leads in, not that
// label's caption: the relations between the two are left out.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? Label()->text().trimmed() : own;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        related.removeIf([](const QPair<QAccessibleInterface*, QAccessible::Relation>& r) {
            return (r.second & QAccessible::Label) && IsLeadIn(r.first->object());
        });
        QWidget* buddy = Label()->buddy();
        if ((match & QAccessible::Labelled) && buddy != nullptr && !IsLeadIn(Label())) {
            QAccessibleInterface* target = QAccessible::queryAccessibleInterface(buddy);
            const bool known = std::any_of(related.cbegin(), related.cend(), [target](const auto& r) {
                return r.first == target && (r.second & QAccessible::Labelled);
            });
            if (target != nullptr && !known) related.append({target, QAccessible::Labelled});
        }
        return related;
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// A form: a window (not the "filler" of a plain top-level widget), named by its caption,
// whose controls come in reading order rather than in the order they were created.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(Controls().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> controls = Controls();
        if (index < 0 || index >= controls.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(controls[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->isValid()) return -1;
        return static_cast<int>(Controls().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    // Lead-ins are read within the names they start; announcers come last, after what
    // is on the screen.
    QList<QWidget*> Controls() const {
        QList<QWidget*> controls;
        QList<QWidget*> announcers;
        for (QObject* object : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(object);
            if (control == nullptr || control->isWindow() || IsLeadIn(control)) continue;
            (qobject_cast<Announcer*>(control) != nullptr ? announcers : controls).append(control);
        }
        return ReadingOrder(std::move(controls)) + announcers;
    }
};

QAccessibleInterface* LayerInterfaces(const QString& className, QObject* object) {
    (void)className;
    if (auto* form = qobject_cast<TForm*>(object)) return new FormAccessible(form);
    if (auto* label = qobject_cast<TLabel*>(object)) return new LabelAccessible(label);
    if (auto* announcer = qobject_cast<Announcer*>(object)) return new AnnouncerAccessible(announcer);
    // The whole message is the box's description (set by the box itself).
    if (auto* box = qobject_cast<ErrorBox*>(object)) return new QAccessibleWidget(box, QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Asked before Qt's own interfaces.
    QAccessible::installFactory(LayerInterfaces);
}

QList<QWidget*> ReadingOrder(QList<QWidget*> controls) {
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    QList<QWidget*> ordered;
    ordered.reserve(controls.size());
    qsizetype lineStart = 0;
    while (lineStart < controls.size()) {
        const QRect first = controls[lineStart]->geometry();
        const int middle = first.top() + first.height() / 2;
        qsizetype lineEnd = lineStart + 1;
        while (lineEnd < controls.size() && controls[lineEnd]->y() < middle) ++lineEnd;
        QList<QWidget*> line = controls.mid(lineStart, lineEnd - lineStart);
        std::stable_sort(line.begin(), line.end(),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        ordered += line;
        lineStart = lineEnd;
    }
    return ordered;
}

QLabel* CaptionOf(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    if (parent == nullptr) return nullptr;
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == control) return label;
    return nullptr;
}

namespace {

void NameAfter(const QLabel& caption, QWidget* control, const QString* text) {
    QString name = caption.text().trimmed();
    const QString own = text != nullptr ? text->trimmed() : QString();
    if (!own.isEmpty()) name = name.isEmpty() ? own : name + u' ' + own;
    if (control->accessibleName() != name) control->setAccessibleName(name);
}

}  // namespace

void NameFromCaption(QWidget* control) {
    const QLabel* caption = CaptionOf(control);
    if (caption == nullptr) return;
    const auto* label = qobject_cast<const QLabel*>(control);
    const QString text = label != nullptr ? label->text() : QString();
    NameAfter(*caption, control, label != nullptr ? &text : nullptr);
}

void NameFromCaption(QLabel* label, const QString& text) {
    if (const QLabel* caption = CaptionOf(label)) NameAfter(*caption, label, &text);
}

void Announce(QWidget* control) {
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void Announce(QWidget* window, const QString& text) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, text);
    QAccessible::updateAccessibility(&event);
#else
    // Screen readers speak a notification when it is shown; its name is the text. It is
    // hidden and shown again for each announcement, so that the same text is read again.
    auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    if (announcer == nullptr) announcer = new Announcer(window);
    announcer->hide();
    announcer->setAccessibleName(text);
    announcer->show();
#endif
}

}  // namespace appkit

#include "accessibility.moc"
