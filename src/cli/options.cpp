/*
 * Turns the program's arguments into an Options value or one error text, and supplies the number
 * format and the usage, help and version texts. ParseArguments makes two passes over one
 * CommandLine. ReadArguments looks each option up in kOptions, marks it in `seen` and stores its
 * value through ApplyOption, while other arguments gather in `values`. ApplyModeRules then settles
 * the mode and checks which options and values may stand together; it needs the complete set, so
 * it runs only when the first pass found nothing wrong. In both passes an empty optional means
 * success.
 */
#include "options.h"

#include <string_view>

#include "messages.h"

namespace wl::cli {

namespace {

// Each id before Count is also an index into CommandLine::seen, and Count gives that array its
// length, so a new option must be added before it.
enum class OptionId { DecimalSeparator, ThousandSeparator, Batch, Jobs, Trace, Plot, Help, Version, Count };

struct OptionSpec {
    std::string_view name;
    OptionId id;
    bool takesValue;
};

constexpr OptionSpec kOptions[] = {
    {"decimal-separator", OptionId::DecimalSeparator, true},
    {"thousand-separator", OptionId::ThousandSeparator, true},
    {"batch", OptionId::Batch, false},
    {"jobs", OptionId::Jobs, true},
    {"trace", OptionId::Trace, false},
    {"plot", OptionId::Plot, true},
    {"help", OptionId::Help, false},
    {"version", OptionId::Version, false},
};

// A linear search for the exact name: case counts and abbreviations are not accepted, so "job"
// does not find "jobs". Null means that no option has this name.
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& known : kOptions) {
        if (known.name == name) return &known;
    }
    return nullptr;
}

// What is wrong with the command line: a message (in the user's language) with the
// values given in its places.
std::string Error(const char* message, std::initializer_list<std::string_view> values = {}) {
    return messages::Fill(message, values);
}

// A separator is exactly one ASCII character.
std::optional<char> Separator(const std::string& value) {
    // The size counts bytes, so an empty value and a character that UTF-8 spells in several bytes
    // both fail here. The cast matters where char is signed: a byte such as 0xE9 would otherwise
    // be negative and pass as less than 0x80.
    if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80) return std::nullopt;
    return value[0];
}

// A number of threads: decimal digits only, from 1 to kMaxJobs.
std::optional<unsigned> Jobs(const std::string& value) {
    // Four characters hold kMaxJobs and bound the result at 9999, so the multiplication below
    // cannot overflow. Leading zeros count towards the length: "0008" gives 8, but "00008" is
    // refused. A kMaxJobs of five digits would need a longer limit.
    if (value.empty() || value.size() > 4) return std::nullopt;
    unsigned jobs = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    // "0" and "1025" consist of digits and are turned away only here. Since 0 is never returned,
    // Options::jobs can keep 0 for "not given".
    if (jobs < 1 || jobs > kMaxJobs) return std::nullopt;
    return jobs;
}

// The command line as its arguments give it: each option applied to `options`, which
// options were given, and the values in their order.
struct CommandLine {
    Options options;
    // Indexed by OptionId and all false at the start. It catches repeated options, and it is the
    // only record of --help and --version until ApplyModeRules runs.
    bool seen[static_cast<int>(OptionId::Count)] = {};
    std::vector<std::string> values;
};

// Applies one option, with its value if it takes one, to `options`; what is wrong with
// the value, if anything.
std::optional<std::string> ApplyOption(const OptionSpec& option, const std::string& value, Options& options) {
    switch (option.id) {
    case OptionId::DecimalSeparator:
    case OptionId::ThousandSeparator: {
        const std::optional<char> separator = Separator(value);
        if (!separator) {
            return Error(_("option --%s needs exactly one ASCII character, not \"%s\""), {option.name, value});
        }
        (option.id == OptionId::DecimalSeparator ? options.decimalSeparator : options.thousandSeparator) = separator;
        break;
    }
    case OptionId::Batch: options.mode = Mode::Batch; break;
    case OptionId::Jobs: {
        const std::optional<unsigned> jobs = Jobs(value);
        if (!jobs) {
            return Error(_("option --jobs needs a whole number from 1 to %s, not \"%s\""),
                         {std::to_string(kMaxJobs), value});
        }
        options.jobs = *jobs;
        break;
    }
    case OptionId::Trace: options.trace = true; break;
    case OptionId::Plot:
        // Only the ending is checked, and the kind found is dropped. An empty name fails too,
        // which lets ApplyModeRules take an empty options.plot to mean that --plot was not given.
        if (!PictureKindOf(value)) {
            return Error(_("--plot needs a file name ending in .svg or .png, not \"%s\""), {value});
        }
        options.plot = value;
        break;
    // Nothing to store: ApplyModeRules reads --help and --version from `seen`. Count is not an
    // option and stands here so that the switch names every enumerator.
    case OptionId::Help:
    case OptionId::Version:
    case OptionId::Count: break;
    }
    return std::nullopt;
}

// Reads the arguments in their order into `line`, up to the first that is wrong: what
// is wrong with it, if any is. An option's value is what follows its "=", or else the
// next argument, whatever that is.
std::optional<std::string> ReadArguments(const std::vector<std::string>& arguments, CommandLine& line) {
    bool optionsEnded = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A lone "-" and "-10" are values. A bare "--" goes on to the next test, unless the
        // options have already ended, when it is a value too.
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            line.values.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string_view body = std::string_view(argument).substr(2);
        const size_t equals = body.find('=');
        // Without a "=", find gives npos and substr takes the whole body. For "jobs=4" equals is
        // 4, so the name is "jobs" and the value begins at 5. Only the first "=" splits:
        // "plot=a=b.svg" has the value "a=b.svg". The views point into `argument`, which does not
        // change while they are in use.
        const std::string_view name = body.substr(0, equals);
        const OptionSpec* known = FindOption(name);
        if (known == nullptr) return Error(_("unknown option --%s"), {name});
        bool& already = line.seen[static_cast<int>(known->id)];
        if (already) return Error(_("option --%s given more than once"), {name});
        already = true;

        std::string value;
        if (known->takesValue) {
            if (equals != std::string_view::npos) {
                // An empty value still counts as given: "--jobs=" does not take the next argument
                // but reaches ApplyOption as "", which refuses it.
                value = std::string(body.substr(equals + 1));
            } else if (index + 1 < arguments.size()) {
                // Advancing index consumes the value, so the loop does not read it again as an
                // argument. In "--jobs --batch" the value is "--batch", which Jobs then refuses.
                value = arguments[++index];
            } else {
                return Error(_("option --%s needs a value"), {name});
            }
        } else if (equals != std::string_view::npos) {
            return Error(_("option --%s takes no value"), {name});
        }
        if (std::optional<std::string> error = ApplyOption(*known, value, line.options)) return error;
    }
    return std::nullopt;
}

// The mode that the options read ask for, and the values it takes; what is wrong with
// them, if anything.
std::optional<std::string> ApplyModeRules(CommandLine& line) {
    Options& options = line.options;
    std::vector<std::string>& values = line.values;
    // --help and --version take no values, and answer whatever else the options ask for.
    for (const OptionId id : {OptionId::Help, OptionId::Version}) {
        // Help comes first, so it wins when both are given. A wrong argument has already ended the
        // parse, so "--help --jobs=0" is an error, while "--help --trace --batch" returns before
        // the batch rules and is accepted.
        if (!line.seen[static_cast<int>(id)]) continue;
        const std::string name = id == OptionId::Help ? "--help" : "--version";
        if (!values.empty()) return Error(_("%s takes no values, got \"%s\""), {name, values.front()});
        options.mode = id == OptionId::Help ? Mode::Help : Mode::Version;
        return std::nullopt;
    }
    if (options.mode == Mode::Batch) {
        if (options.trace) return Error(_("--trace cannot be used with --batch"));
        if (!options.plot.empty()) return Error(_("--plot cannot be used with --batch"));
        if (!values.empty()) return Error(_("--batch reads its clicks from standard input and takes no values"));
        return std::nullopt;
    }
    // A nonzero count means that --jobs was given. The batch case has already returned above.
    if (options.jobs != 0) return Error(_("--jobs can only be used with --batch"));
    if (values.size() != 4) {
        return Error(_("expected four values (LEVEL RISE HOURS THRESHOLD), got %s"), {std::to_string(values.size())});
    }
    // Exactly four values are left at this point, matching the size of the array. They are moved,
    // so line.values must not be read afterwards.
    for (size_t i = 0; i < 4; ++i) options.values[i] = std::move(values[i]);
    return std::nullopt;
}

}  // namespace

std::optional<PictureKind> PictureKindOf(const std::string& path) {
    // The folder is cut off first, so that an ending in a folder's name does not count: "a.svg/b"
    // leaves "b", and a path that ends in "/" leaves an empty name.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() <= 4) return std::nullopt;  // a name beside the extension
    // The length check above keeps this subtraction from wrapping around; "a.svg" has 5 characters
    // and gives ".svg".
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".svg") return PictureKind::Svg;
    if (extension == ".png") return PictureKind::Png;
    return std::nullopt;
}

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::optional<std::string> error = ReadArguments(arguments, line);
    if (!error) error = ApplyModeRules(line);
    if (error) return ParseResult{std::nullopt, std::move(*error)};
    return ParseResult{std::move(line.options), {}};
}

NumberFormat ResolveFormat(const Options& options) {
    NumberFormat format;
    // The locale is read unless both separators are given. This must come before the assignments
    // below, since it replaces the whole format and would undo them.
    if (!options.decimalSeparator || !options.thousandSeparator) {
        format = LoadNumberFormat(LocaleRead::StartUp);
    }
    if (options.decimalSeparator) format.DecimalSeparator = *options.decimalSeparator;
    if (options.thousandSeparator) format.ThousandSeparator = *options.thousandSeparator;
    return format;
}

std::string UsageText() {
    return _("usage: waterlevel-calc [--decimal-separator C] [--thousand-separator C] [--trace]\n"
             "                       [--plot FILE] [--] LEVEL RISE HOURS THRESHOLD\n"
             "       waterlevel-calc [--decimal-separator C] [--thousand-separator C] --batch\n"
             "                       [--jobs N]\n"
             "       waterlevel-calc --help | --version\n");
}

// In pieces of a paragraph or an option each, so that a change to one leaves the
// translations of the others standing.
std::string HelpText() {
    // The pieces are joined to the usage and to each other with nothing between, so each carries
    // its own line ends and any blank line before it.
    std::string text = UsageText();
    for (const char* piece : {
             _("\n"
               "Computes the water level that rises every hour by RISE percent of itself,\n"
               "starting from LEVEL metres, over HOURS hours, and the first hour at which it\n"
               "is above THRESHOLD metres, exactly as the window \"Уровень воды Ксарти Тилмарн\"\n"
               "does for one click of \"Выполнить расчеты\". Prints two lines: \"За \" with the\n"
               "level text and \"Через \" with the threshold text (\"неизвестно\" where the click\n"
               "leaves a label unchanged). The values are read as typed into the window.\n"),
             _("\n"
               "The two lines, the messages of a failed click and all that --batch writes are\n"
               "the same in every language; the program's other messages are in the language\n"
               "of the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).\n"),
             _("\n"
               "Options (long options only; write --name value or --name=value; -- ends them):\n"),
             _("  --decimal-separator C   the decimal separator, one ASCII character\n"
               "                          (default: that of the user's locale)\n"),
             _("  --thousand-separator C  the thousands separator, one ASCII character\n"
               "                          (default: that of the user's locale)\n"),
             _("  --trace                 before the result, a CSV table hour,level,above with\n"
               "                          one row per hour; this steps every hour (no shortcut),\n"
               "                          so it prints HOURS rows and takes as long\n"),
             _("  --plot FILE             also draw the click into FILE, SVG for .svg and PNG for\n"
               "                          .png: the level after each hour, the threshold and the\n"
               "                          first hour above it, a failing hour, the two lines as\n"
               "                          caption; a level that settles is drawn, not stepped, so\n"
               "                          any hour count is fast\n"),
             _("  --batch                 read clicks from standard input, one JSON array of the\n"
               "                          four texts [LEVEL, RISE, HOURS, THRESHOLD] per line, and\n"
               "                          write one JSON object per line:\n"
               "                          {\"label10\": ..., \"label12\": ..., \"error\": ...}\n"
               "                          The answers are written in blocks, and at once\n"
               "                          whenever the program would wait for more input.\n"),
             _("  --jobs N                --batch: answer with N threads, 1 to 1024 (default: one\n"
               "                          per CPU the program may run on). The answers are\n"
               "                          written in input order, the same bytes as with one\n"
               "                          thread; a window of a few chunks of lines per thread\n"
               "                          is read ahead, so memory does not grow with the input.\n"
               "                          --jobs 1 answers each line in turn on the thread that\n"
               "                          reads them.\n"),
             _("  --help                  show this text\n"),
             _("  --version               show the version\n"),
             _("\n"
               "Exit status:\n"),
             _("  0   success\n"),
             _("  1   the click failed (the message goes to standard error)\n"),
             _("  2   --batch met lines that are not clicks\n"),
             _("  64  usage error: the command line is wrong\n"),
             _("  69  --plot: the plot module cannot be loaded\n"),
             _("  73  --plot: the picture cannot be written (no part of it is left behind)\n"),
             _("  74  the output could not be written (such as a full disk) or the --batch input\n"
               "      not read; the message goes to standard error. When the reader of a pipe\n"
               "      has gone (| head -1), the program ends without a message.\n"),
         }) {
        text += piece;
    }
    return text;
}

// Not passed through _(), so it is the same in every language.
std::string VersionText() { return std::string("waterlevel-calc ") + WATERLEVEL_VERSION + "\n"; }

}  // namespace wl::cli
