// The entry point: one setting and three calls on the application object.

#include "appkit/application.h"
#include "appkit/form.h"
#include "unit1/unit1.h"

int main() {
    appkit::RequireDerivedFormResource = true;
    appkit::Application.Initialize();
    appkit::Application.CreateForm(Form1);
    appkit::Application.Run();
    return 0;
}
