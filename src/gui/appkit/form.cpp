#include "form.h"

#include <QCloseEvent>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QMetaProperty>
#include <QVariant>

#include "accessibility.h"
#include "button.h"
#include "edit.h"
#include "failure_text.h"
#include "form_error.h"
#include "form_loader.h"
#include "format_settings.h"
#include "label.h"

namespace appkit {

bool RequireDerivedFormResource = false;

namespace {

const char kFormsPrefix[] = ":/forms";

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QString TForm::FindFormResource(const QString& className) {
    QDirIterator it(QString::fromLatin1(kFormsPrefix));
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(className, Qt::CaseInsensitive) == 0) return it.filePath();
    }
    return {};
}

void TForm::Build(const FormHost& host) {
    host_ = host;
    const QString className = QString::fromLatin1(metaObject()->className());
    const QString path = FindFormResource(className);
    if (path.isEmpty()) {
        if (RequireDerivedFormResource && metaObject() != &TForm::staticMetaObject)
            throw FormError(wl::shell::MissingLayoutMessage(className.toStdString()));
        Loaded();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormError("Form resource " + className.toStdString() + " cannot be read");
    FormLoader loader(this);
    QWidget* root = loader.load(&file, nullptr);
    if (root != this)
        throw FormError("Form resource " + className.toStdString() + " cannot be read: " +
                        loader.errorString().toStdString());
    // The stored position is that of the outer top-left corner.
    const QVariant left = property("Left");
    const QVariant top = property("Top");
    if (left.isValid() && top.isValid()) move(left.toInt(), top.toInt());
    BindEvents();
    Loaded();
}

void TForm::BindComponent(const QString& name, QObject* component) {
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0) return;
    const QMetaProperty field = meta->property(index);
    const QMetaObject* fieldClass = field.metaType().metaObject();
    if (fieldClass == nullptr || !component->metaObject()->inherits(fieldClass) || !field.isWritable())
        throw FormError("Field " + name.toStdString() + " cannot hold the stored component");
    field.write(this, QVariant::fromValue(component));
    if (field.read(this).value<QObject*>() != component)
        throw FormError("Field " + name.toStdString() + " cannot be bound");
}

void TForm::BindEvents() {
    const auto buttons = findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton* button : buttons) {
        const QString name = button->property("OnClick").toString();
        if (name.isEmpty()) continue;
        const auto method = methods_.constFind(name);
        if (method == methods_.constEnd())
            throw FormError("Method " + name.toStdString() + " not found");
        const Handler handler = method.value();
        wl::shell::FailureGuard* guard = host_.guard;
        connect(button, &QAbstractButton::clicked, this,
                [guard, handler, button] { guard->Call([&] { handler(button); }); });
    }
}

void TForm::Loaded() {
    for (TLabel* label : findChildren<TLabel*>()) label->FitToText();
    for (TEdit* edit : findChildren<TEdit*>()) edit->AdjustHeight();
    // The buddies of the captions are known only now that every control exists.
    for (QWidget* control : findChildren<QWidget*>()) NameFromCaption(control);
}

void TForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) wl::shell::FormatSettings::Reload(wl::LocaleRead::EightBit);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    if (host_.closed) host_.closed(this);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    if (focusWidget() != nullptr) return;
    // The first control in tab order that can take the focus.
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (w->window() == this && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

}  // namespace appkit
