#include "layout.h"

#include <windows.h>

#include <charconv>

#include "failure.h"

namespace winkit {

namespace {

std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

struct Reader {
    const std::string& className;

    [[noreturn]] void Fail() const { throw wl::Failure("Form resource " + className + " cannot be read"); }

    int Number(std::string_view field) const {
        int value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (error != std::errc() || end != field.data() + field.size()) Fail();
        return value;
    }

    std::string Text(std::string_view field) const {
        std::string text;
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '\\') {
                text += field[i];
                continue;
            }
            if (++i == field.size()) Fail();
            switch (field[i]) {
                case '\\': text += '\\'; break;
                case 't': text += '\t'; break;
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                default: Fail();
            }
        }
        return text;
    }
};

}  // namespace

std::optional<std::string_view> FindLayoutResource(const std::string& className) {
    HRSRC resource = FindResourceA(nullptr, className.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (resource == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr) return std::nullopt;
    return std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, resource));
}

FormLayout ParseLayout(std::string_view data, const std::string& className) {
    const Reader read{className};
    FormLayout layout;
    bool first = true;
    for (std::string_view line : Split(data, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string_view> f = Split(line, '\t');
        if (first) {
            if (f.size() != 8 || f[0] != "form") read.Fail();
            layout.className = f[1];
            layout.name = f[2];
            layout.left = read.Number(f[3]);
            layout.top = read.Number(f[4]);
            layout.clientWidth = read.Number(f[5]);
            layout.clientHeight = read.Number(f[6]);
            layout.caption = read.Text(f[7]);
            first = false;
            continue;
        }
        if (f.size() != 10 || (f[0] != "TLabel" && f[0] != "TEdit" && f[0] != "TButton")) read.Fail();
        layout.controls.push_back({std::string(f[0]), std::string(f[1]), read.Number(f[2]), read.Number(f[3]),
                                   read.Number(f[4]), read.Number(f[5]), read.Text(f[6]), read.Number(f[7]),
                                   std::string(f[8]), std::string(f[9])});
    }
    if (first) read.Fail();
    return layout;
}

}  // namespace winkit
