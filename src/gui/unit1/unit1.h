#pragma once

// The main window: four edit boxes for the inputs, the button that runs the calculation
// and the labels that name the fields and show the two results.

#include <QObject>

#include "appkit/button.h"
#include "appkit/edit.h"
#include "appkit/form.h"
#include "appkit/label.h"

class TForm1 : public appkit::TForm {
    Q_OBJECT
    // The controls, bound by name from the stored layout.
    Q_PROPERTY(appkit::TButton* Button1 MEMBER Button1)
    Q_PROPERTY(appkit::TEdit* Edit1 MEMBER Edit1)
    Q_PROPERTY(appkit::TEdit* Edit2 MEMBER Edit2)
    Q_PROPERTY(appkit::TEdit* Edit3 MEMBER Edit3)
    Q_PROPERTY(appkit::TEdit* Edit4 MEMBER Edit4)
    Q_PROPERTY(appkit::TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(appkit::TLabel* Label10 MEMBER Label10)
    Q_PROPERTY(appkit::TLabel* Label11 MEMBER Label11)
    Q_PROPERTY(appkit::TLabel* Label12 MEMBER Label12)
    Q_PROPERTY(appkit::TLabel* Label2 MEMBER Label2)
    Q_PROPERTY(appkit::TLabel* Label3 MEMBER Label3)
    Q_PROPERTY(appkit::TLabel* Label4 MEMBER Label4)
    Q_PROPERTY(appkit::TLabel* Label5 MEMBER Label5)
    Q_PROPERTY(appkit::TLabel* Label6 MEMBER Label6)
    Q_PROPERTY(appkit::TLabel* Label7 MEMBER Label7)
    Q_PROPERTY(appkit::TLabel* Label8 MEMBER Label8)
    Q_PROPERTY(appkit::TLabel* Label9 MEMBER Label9)

public:
    appkit::TButton* Button1 = nullptr;
    appkit::TEdit* Edit1 = nullptr;
    appkit::TEdit* Edit2 = nullptr;
    appkit::TEdit* Edit3 = nullptr;
    appkit::TEdit* Edit4 = nullptr;
    appkit::TLabel* Label1 = nullptr;
    appkit::TLabel* Label10 = nullptr;
    appkit::TLabel* Label11 = nullptr;
    appkit::TLabel* Label12 = nullptr;
    appkit::TLabel* Label2 = nullptr;
    appkit::TLabel* Label3 = nullptr;
    appkit::TLabel* Label4 = nullptr;
    appkit::TLabel* Label5 = nullptr;
    appkit::TLabel* Label6 = nullptr;
    appkit::TLabel* Label7 = nullptr;
    appkit::TLabel* Label8 = nullptr;
    appkit::TLabel* Label9 = nullptr;

    explicit TForm1(QWidget* parent = nullptr);

    // "Выполнить расчеты": runs the calculation on the four texts, shows the result
    // texts, and raises the calculation's failure, if any, to the caller; without a
    // failure, both results are announced to assistive technologies, changed or not.
    void Button1Click(QObject* Sender);
};

// The one main window.
extern TForm1* Form1;
