#include "form_loader.h"

#include <QCoreApplication>
#include <QStringList>

#include "button.h"
#include "edit.h"
#include "form.h"
#include "form_error.h"
#include "label.h"

namespace appkit {

namespace {

// The layouts use only the layer's own controls, so Qt Designer's widget plugins (which
// would bring in whole modules such as Qt Quick) are kept out: the loader looks for them
// in the library paths when it is constructed.
class NoDesignerPlugins {
public:
    NoDesignerPlugins() : paths_(QCoreApplication::libraryPaths()) { QCoreApplication::setLibraryPaths({}); }
    ~NoDesignerPlugins() { QCoreApplication::setLibraryPaths(paths_); }
    NoDesignerPlugins(const NoDesignerPlugins&) = delete;
    NoDesignerPlugins& operator=(const NoDesignerPlugins&) = delete;
    // Lasts until the end of the full expression it is created in.
    QObject* Around(QObject* parent) const { return parent; }

private:
    const QStringList paths_;
};

}  // namespace

FormLoader::FormLoader(TForm* form) : QUiLoader(NoDesignerPlugins().Around(form)), form_(form) {
    clearPluginPaths();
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
