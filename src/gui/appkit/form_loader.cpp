#include "form_loader.h"

#include "button.h"
#include "edit.h"
#include "form.h"
#include "form_error.h"
#include "label.h"

namespace appkit {

FormLoader::FormLoader(TForm* form) : QUiLoader(form), form_(form) {
    setLanguageChangeEnabled(false);
    setTranslationEnabled(false);
}

QWidget* FormLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    if (parent == nullptr && !formUsed_) {
        formUsed_ = true;
        form_->setObjectName(name);
        return form_;
    }
    QWidget* control = nullptr;
    if (className == QLatin1String("TLabel"))
        control = new TLabel(parent);
    else if (className == QLatin1String("TEdit"))
        control = new TEdit(parent);
    else if (className == QLatin1String("TButton"))
        control = new TButton(parent);
    else
        control = QUiLoader::createWidget(className, parent, name);
    if (control == nullptr)
        throw FormError("Class " + className.toStdString() + " not found");
    control->setObjectName(name);
    form_->BindComponent(name, control);
    return control;
}

}  // namespace appkit
