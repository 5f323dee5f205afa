// The entry point: one setting and three calls on the application object.

#include "unit1/unit1.h"
#include "winkit/application.h"

int main() {
    winkit::RequireDerivedFormResource = true;
    winkit::Application.Initialize();
    winkit::Application.CreateForm(Form1);
    winkit::Application.Run();
    return 0;
}
