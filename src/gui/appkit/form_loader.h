#pragma once

#include <QUiLoader>

namespace appkit {

class TForm;

// Reads a stored layout into an existing form: the layout's top-level widget is the form
// itself; TLabel, TEdit and TButton records become the layer's controls, each bound to
// the form by name as it is created.
class FormLoader : public QUiLoader {
    Q_OBJECT

public:
    explicit FormLoader(TForm* form);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    TForm* form_;
    bool formUsed_ = false;
};

}  // namespace appkit
