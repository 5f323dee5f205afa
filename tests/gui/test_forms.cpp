#include "test_forms.h"

#include <stdexcept>

void TTestForm::FailClick(QObject* Sender) {
    ++clicks;
    Label1->SetCaption(QStringLiteral("click %1 from %2").arg(clicks).arg(Sender->objectName()));
    throw std::runtime_error(Edit1->text().toStdString());
}
