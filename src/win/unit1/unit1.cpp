#include "unit1.h"

#include "calc/water_level.h"
#include "failure.h"
#include "format_settings.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() {
    Publish("Button1", Button1);
    Publish("Edit1", Edit1);
    Publish("Edit2", Edit2);
    Publish("Edit3", Edit3);
    Publish("Edit4", Edit4);
    Publish("Label1", Label1);
    Publish("Label10", Label10);
    Publish("Label11", Label11);
    Publish("Label12", Label12);
    Publish("Label2", Label2);
    Publish("Label3", Label3);
    Publish("Label4", Label4);
    Publish("Label5", Label5);
    Publish("Label6", Label6);
    Publish("Label7", Label7);
    Publish("Label8", Label8);
    Publish("Label9", Label9);
    Publish("Button1Click", &TForm1::Button1Click);
}

void TForm1::Button1Click(winkit::TControl* Sender) {
    (void)Sender;
    const wl::ClickInput input{Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text()};
    const wl::ClickResult result = wl::CalculateClick(input, wl::shell::FormatSettings::Current());
    if (result.thresholdText) Label12->SetCaption(*result.thresholdText);
    if (result.levelText) Label10->SetCaption(*result.levelText);
    if (result.failure) throw wl::Failure(*result.failure);
    // Every click is answered, also with the same texts: the results are read again.
    Label10->Announce();
    Label12->Announce();
}
