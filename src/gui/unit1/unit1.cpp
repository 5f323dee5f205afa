#include "unit1.h"

#include "appkit/accessibility.h"
#include "calc/water_level.h"
#include "failure.h"
#include "format_settings.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : appkit::TForm(parent) {
    Publish(QStringLiteral("Button1Click"), &TForm1::Button1Click);
}

void TForm1::Button1Click(QObject* Sender) {
    (void)Sender;
    const wl::ClickInput input{Edit1->text().toStdString(), Edit2->text().toStdString(),
                               Edit3->text().toStdString(), Edit4->text().toStdString()};
    const wl::ClickResult result = wl::CalculateClick(input, wl::shell::FormatSettings::Current());
    if (result.thresholdText) Label12->SetCaption(QString::fromStdString(*result.thresholdText));
    if (result.levelText) Label10->SetCaption(QString::fromStdString(*result.levelText));
    if (result.failure) throw wl::Failure(*result.failure);
    // Every click is answered, also with the same texts: the results are read again.
    appkit::Announce(Label10);
    appkit::Announce(Label12);
    appkit::Announce(this, Label10->accessibleName() + u'\n' + Label12->accessibleName());
}
