#pragma once

// The stored layout of a form, the RCDATA resource named after its class (TFORM1 for
// TForm1), generated at build time from the same layout as the Qt window's
// (src/win/gen_layout.py). One record a line, fields separated by tabs, texts with
// "\\", "\t", "\n" and "\r" as escapes:
//   form    class  name  left  top  client-width  client-height  caption
//   <kind>  name   left  top   width  height  text  tab-order (-1: none)  on-click  buddy
// where <kind> is TLabel, TEdit or TButton; the controls in creation order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winkit {

struct ControlRecord {
    std::string kind;
    std::string name;
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;
    int tabOrder = -1;
    std::string onClick;
    std::string buddy;   // of a label: the control that it names (empty: none)
};

struct FormLayout {
    std::string className;
    std::string name;
    int left = 0, top = 0, clientWidth = 0, clientHeight = 0;
    std::string caption;
    std::vector<ControlRecord> controls;
};

// The bytes of the layout resource of `className` in the program (the lookup ignores
// case), or none.
std::optional<std::string_view> FindLayoutResource(const std::string& className);

// Reads a layout; a malformed one raises wl::Failure naming the class.
FormLayout ParseLayout(std::string_view data, const std::string& className);

}  // namespace winkit
