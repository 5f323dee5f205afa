#include "messages.h"

#if defined(WATERLEVEL_HAVE_GETTEXT)
#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>

#include "program_path.h"
#endif

namespace wl::messages {

#if defined(WATERLEVEL_HAVE_GETTEXT)
namespace {

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The catalogues as installed relative to the program, so that an installation may move
// as a whole; in the build tree, the folder "locale" beside each program that the build
// copies them into; where the program cannot find itself, where they are installed.
std::string CatalogueFolder() {
    const std::string folder = platform::ProgramFolder();
    if (folder.empty()) return WATERLEVEL_LOCALEDIR;
    const std::string installed = folder + WATERLEVEL_LOCALEDIR_FROM_BINDIR;
    if (IsFolder(installed)) return installed;
    if (IsFolder(folder + "locale")) return folder + "locale";
    return installed;
}

}  // namespace

void SetUp() {
    setlocale(LC_MESSAGES, "");
    // The character category gives the C library's own texts (strerror) their character
    // set; the catalogue's texts are UTF-8 like every other text the program writes.
    setlocale(LC_CTYPE, "");
    bindtextdomain(kDomain, CatalogueFolder().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Translate(const char* english) { return dgettext(kDomain, english); }
#else
void SetUp() {}

const char* Translate(const char* english) { return english; }
#endif

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    const std::string_view* next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == 's') {
                if (next != values.end()) text += *next++;
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

}  // namespace wl::messages
