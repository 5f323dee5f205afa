#include "accessibility.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

#include "error_box.h"
#include "form.h"

namespace appkit {

namespace {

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
    QList<QWidget*> Controls() const {
        QList<QWidget*> controls;
        for (QObject* object : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(object);
            if (control != nullptr && !control->isWindow()) controls.append(control);
        }
        return ReadingOrder(std::move(controls));
    }
};

QAccessibleInterface* LayerInterfaces(const QString& className, QObject* object) {
    (void)className;
    if (auto* form = qobject_cast<TForm*>(object)) return new FormAccessible(form);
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

}  // namespace appkit
