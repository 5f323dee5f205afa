#pragma once

// Forms used only by the tests of the layer.

#include <QObject>

#include "appkit/button.h"
#include "appkit/edit.h"
#include "appkit/form.h"
#include "appkit/label.h"

// Built from the stored layout "ttestform" (lower case: the lookup ignores case).
class TTestForm : public appkit::TForm {
    Q_OBJECT
    Q_PROPERTY(appkit::TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(appkit::TEdit* Edit1 MEMBER Edit1)
    Q_PROPERTY(appkit::TButton* FailButton MEMBER FailButton)

public:
    appkit::TLabel* Label1 = nullptr;
    appkit::TEdit* Edit1 = nullptr;
    appkit::TButton* FailButton = nullptr;
    int clicks = 0;

    TTestForm() { Publish(QStringLiteral("FailClick"), &TTestForm::FailClick); }

    // Changes the label, then fails with the text of the edit box.
    void FailClick(QObject* Sender);
};

// Its layout binds a handler that the class does not publish.
class TBadHandlerForm : public appkit::TForm {
    Q_OBJECT
};

// No stored layout at all.
class TNoLayoutForm : public appkit::TForm {
    Q_OBJECT
};
