#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QWidget>

#include "failure_guard.h"

namespace appkit {

class TForm;

// What a form is handed by the program it belongs to: the guard its bound handlers are
// called under, and what its closing means to the program.
struct FormHost {
    wl::shell::FailureGuard* guard = nullptr;
    std::function<void(TForm* form)> closed;
};

// When true, building a form of a class derived from TForm fails if no stored layout
// exists for that class.
extern bool RequireDerivedFormResource;

// A window built from the stored layout named after its class (looked up ignoring case
// among the resources under ":/forms"). Controls are created in stored order, bound to
// the form's properties of the same name, and their OnClick is bound to the published
// method whose name is stored. Every bound handler is called under the failure guard
// the form is handed.
class TForm : public QWidget {
    Q_OBJECT

public:
    using Handler = std::function<void(QObject* sender)>;

    explicit TForm(QWidget* parent = nullptr);

    // Builds the form from its stored layout, hidden, for `host` (whose guard is set).
    // Throws FormError.
    void Build(const FormHost& host);

    // Binds a control created from the layout to the property of the same name.
    void BindComponent(const QString& name, QObject* component);

    // The path of the stored layout for a class name, or empty.
    static QString FindFormResource(const QString& className);

protected:
    // Makes a method bindable by name from the stored layout.
    template <class Form>
    void Publish(const QString& name, void (Form::*method)(QObject* sender)) {
        Form* form = static_cast<Form*>(this);
        methods_.insert(name, [form, method](QObject* sender) { (form->*method)(sender); });
    }

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BindEvents();
    void Loaded();

    QHash<QString, Handler> methods_;
    FormHost host_;
    bool shown_ = false;
};

}  // namespace appkit
