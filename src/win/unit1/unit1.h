#pragma once

// The main window of the Windows build: four edit boxes for the inputs, the button that
// runs the calculation and the labels that name the fields and show the two results.

#include "winkit/form.h"

class TForm1 : public winkit::TForm {
public:
    static constexpr const char* ClassName = "TForm1";

    // The controls, bound by name from the stored layout.
    winkit::TButton* Button1 = nullptr;
    winkit::TEdit* Edit1 = nullptr;
    winkit::TEdit* Edit2 = nullptr;
    winkit::TEdit* Edit3 = nullptr;
    winkit::TEdit* Edit4 = nullptr;
    winkit::TLabel* Label1 = nullptr;
    winkit::TLabel* Label10 = nullptr;
    winkit::TLabel* Label11 = nullptr;
    winkit::TLabel* Label12 = nullptr;
    winkit::TLabel* Label2 = nullptr;
    winkit::TLabel* Label3 = nullptr;
    winkit::TLabel* Label4 = nullptr;
    winkit::TLabel* Label5 = nullptr;
    winkit::TLabel* Label6 = nullptr;
    winkit::TLabel* Label7 = nullptr;
    winkit::TLabel* Label8 = nullptr;
    winkit::TLabel* Label9 = nullptr;

    TForm1();

    // "Выполнить расчеты": runs the calculation on the four texts, shows the result
    // texts, and raises the calculation's failure, if any, to the caller; without a
    // failure, both results are announced to assistive technologies, changed or not.
    void Button1Click(winkit::TControl* Sender);
};

// The one main window.
extern TForm1* Form1;
