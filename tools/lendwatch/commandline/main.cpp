// lendwatch: the admin's tool for the Lendwatch plugin. check-config says
// what the plugin will make of a config.json; ask sends share checks with
// its key and reads the answers as the plugin does; doctor says whether the
// plugin will load and screen players in a server's binaries folder; help
// and version print what --help and --version print.
//
// Exit codes: 0 when all is well, 1 when check-config found an error (or,
// with --strict, a warning), ask did not get every answer or doctor found
// something wrong in the folder, 2 for bad arguments or a file or folder
// that cannot be read.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cli/ExitCode.h"
#include "cli/UnknownCommand.h"
#include "cli/WrittenOutput.h"
#include "plugin/ShownText.h"
#include "revision/Revision.h"
#include "tools/lendwatch/ask/Ask.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/checkconfig/NearMiss.h"
#include "tools/lendwatch/commandline/ArgumentRepairs.h"
#include "tools/lendwatch/doctor/Doctor.h"
#include "tools/lendwatch/fixes/ConfigFix.h"
#include "tools/lendwatch/https/Https.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/lendwatch/input/ShownArgument.h"
#include "tools/lendwatch/server/PluginConfig.h"
#include "tools/lendwatch/server/ServerFolder.h"

#if defined(_WIN32)
#include <iterator>
#include <string_view>

#include <windows.h>

#include <utf8.h>
#endif

namespace lendwatch::tool {
namespace {

constexpr const char* kVersion =
    "lendwatch " LENDWATCH_VERSION ", built from source revision " LENDWATCH_REVISION;

// One example of each command, which its help shows and the tool's help
// lists.
struct Example {
  const char* command;
  const char* line;
};
constexpr Example kExamples[] = {
    {"check-config", "lendwatch check-config"},
    {"ask", "lendwatch ask 76561198000000001"},
    {"doctor", "lendwatch doctor"},
    {"help", "lendwatch help doctor"},
    {"version", "lendwatch version"},
};

// The options that point the tool at the project's own stand-in of the
// Steam Web API, shown apart from the admin's.
constexpr const char* kTestOptions = "Options for Lendwatch's own tests";

// The longest wait for an answer that --timeout takes, in seconds.
constexpr int kLongestTimeout = 600;

// Why `text` is no --timeout, said for the admin; empty when it is one: a
// whole number of seconds from 1 to kLongestTimeout.
std::string TimeoutProblem(const std::string& text) {
  int seconds = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || stop != text.data() + text.size() || seconds < 1 ||
      seconds > kLongestTimeout) {
    return fmt::format("takes a whole number of seconds from 1 to {}, not \"{}\"",
                       kLongestTimeout, ShownText(text).Text());
  }
  return {};
}

// The options of a command that sends share checks: how long to wait, and,
// on Linux, where the project's stand-in listens and the CAs to trust.
void AddHttpsOptions(CLI::App& command, const char* timeout_text, int& timeout_seconds,
                     [[maybe_unused]] HttpsSettings& https) {
  command
      .add_option("--timeout", timeout_seconds,
                  fmt::format("{}, from 1 to {} (default: {})", timeout_text, kLongestTimeout,
                              timeout_seconds))
      ->check(CLI::Validator(&TimeoutProblem, ""))
      ->option_text("SECONDS");
#if !defined(_WIN32)
  command.add_option("--connect-to", https.connect_to,
                     "Connect to HOST:PORT instead (for a local stand-in)")
      ->option_text("HOST:PORT")
      ->group(kTestOptions);
  command.add_option("--cacert", https.ca_file,
                     "Trust the certificate authorities in this PEM file")
      ->option_text("FILE")
      ->group(kTestOptions);
#endif
}

// The help in the tool's words: the argument library's own labels and its
// words for the help and version options replaced (each command's help
// option is its AddCommand's).
void UseOwnWords(CLI::App& app) {
  app.set_help_flag("-h,--help", "Show this help");
  app.set_version_flag("--version", kVersion, "Show the version");
  const auto formatter = app.get_formatter();
  formatter->label("Positionals", "Arguments");
  formatter->label("SUBCOMMAND", "COMMAND");
  formatter->label("REQUIRED", "");
}

// A command of the tool, its help option in the tool's words.
CLI::App* AddCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->group("Commands");
  command->set_help_flag("-h,--help", "Show this help");
  return command;
}

// The words of the argument library for an option given without its value
// ("--config: 1 required TEXT missing"), said for the admin: the option last
// on the command line, when it takes a value; empty when it does not.
std::string MissingValue(const CLI::App& app, int argc, char** argv) {
  if (argc < 2) {
    return {};
  }
  const char* const last = argv[argc - 1];
  for (const CLI::App* command : app.get_subcommands({})) {
    const CLI::Option* option = command->get_option_no_throw(last);
    if (option != nullptr && option->get_type_size() != 0 &&
        !option->get_option_text().empty()) {
      return fmt::format("{} needs a value after it: {}", last, option->get_option_text());
    }
  }
  return {};
}

// The words of the argument library for an option given more often than it
// is taken ("--config: At Most 1 required but received 2"), said for the
// admin; empty when no option of `command` was given so.
std::string RepeatedOption(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_expected_max() == 1 && option->count() > 1) {
      return fmt::format("{} is given {} times; give it once", option->get_name(),
                         option->count());
    }
  }
  for (const CLI::App* subcommand : command.get_subcommands({})) {
    if (std::string repeated = RepeatedOption(*subcommand); !repeated.empty()) {
      return repeated;
    }
  }
  return {};
}

std::string ExamplesText() {
  std::string text = "Examples, from the server's binaries folder:\n";
  for (const Example& example : kExamples) {
    text += fmt::format("  {}\n", example.line);
  }
  return text + "\nlendwatch help COMMAND shows a command's options.";
}

// Gives each command's help its example, and the tool's help all of them.
void AddExampleFooters(CLI::App& app) {
  for (const Example& example : kExamples) {
    app.get_subcommand(example.command)->footer(fmt::format("Example:\n  {}", example.line));
  }
  app.footer(ExamplesText());
}

int Fail(const std::string& message) {
  PrintLine(stderr, "lendwatch: " + message);
  return cli::kBadInput;
}

// --fix: the fixes that are edits carried out, then what is left; `renamed`
// when the file was renamed into place first.
int FixConfigFile(const std::string& path, bool strict, bool renamed) {
  const ConfigFixed fixed = FixConfig(path, path, stdout);
  if (fixed.changed || (renamed && !fixed.refused)) {
    PrintLine(stdout, kReadAtStart);
  } else if (!fixed.refused) {
    PrintLine(stdout,
              fmt::format("{}: note: --fix changed nothing; what is left above is yours to do.",
                          path));
  }
  return fixed.refused ? 1 : ExitCode(fixed.findings, strict);
}

int RunCheckConfig(const std::string& given, bool strict, bool fix) {
  const std::optional<std::string> path = ConfigToRead(given, "lendwatch check-config FILE");
  if (!path) {
    return cli::kBadInput;
  }
  // A config.json.txt, as doctor names it; renamed by --fix.
  const std::optional<Finding> near_miss = NearMissFinding(*path);
  const bool renamed = near_miss && fix && RenamedNearMiss(*path, *path, stdout);
  if (near_miss && !renamed) {
    if (!fix) {
      PrintFindings(*path, {*near_miss}, stdout);
    }
    return ExitCode({*near_miss}, strict);
  }
  if (const Problem problem = PathProblem(*path)) {
    return Fail(*problem);
  }
  if (fix) {
    return FixConfigFile(*path, strict, renamed);
  }
  const std::vector<Finding> findings = CheckConfig(*path);
  PrintFindings(*path, findings, stdout);
  return ExitCode(findings, strict);
}

int RunAsk(AskOptions options) {
  const std::optional<std::string> config =
      ConfigToRead(options.config_file, "lendwatch ask --config FILE STEAMID...");
  if (!config) {
    return cli::kBadInput;
  }
  options.config_file = *config;
  if (const Problem problem = PathProblem(options.config_file)) {
    return Fail(*problem);
  }
  return Ask(options);
}

// `lendwatch help` and `lendwatch help COMMAND`, which print what --help
// prints.
int ShowHelp(const CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    // app.help() would show the help of the command parsed, this one.
    fmt::print("{}", app.get_formatter()->make_help(&app, app.get_name(),
                                                     CLI::AppFormatMode::Normal));
    return 0;
  }
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == topic) {
      fmt::print("{}", command->help(app.get_name()));
      return 0;
    }
  }
  return Fail(fmt::format("help: unknown command {}; {}", ShownArgument(topic),
                          cli::CommandList(app)));
}

// The tool itself, with its arguments in UTF-8.
int Run(int argc, char** argv) {
  CLI::App app{"The admin's tool for the Lendwatch plugin.", "lendwatch"};
  UseOwnWords(app);
  app.require_subcommand(1);

  std::string checked_file;
  bool strict = false;
  CLI::App* check_command =
      AddCommand(app, "check-config", "Say what the plugin makes of a config.json");
  check_command
      ->add_option("FILE", checked_file,
                   "The config.json (default: the plugin's, in the server's binaries "
                   "folder found from the current folder)")
      ->type_name("");
  check_command->add_flag("--strict", strict, "Fail (exit 1) on warnings too");
  bool fix = false;
  check_command->add_flag("--fix", fix,
                          "Carry out the fixes that are edits of the file, keeping it as it "
                          "was beside it");

  AskOptions ask;
  int timeout_seconds = static_cast<int>(ask.https.timeout.count());
  CLI::App* ask_command =
      AddCommand(app, "ask", "Send share checks with the key of a config.json");
  ask_command
      ->add_option("--config", ask.config_file,
                   "config.json with the API key (default: the plugin's, as "
                   "check-config finds it)")
      ->option_text("FILE");
  AddHttpsOptions(*ask_command, "Seconds to wait for each answer", timeout_seconds, ask.https);
  ask_command->add_option("STEAMID", ask.steam_ids, "Steam IDs to check, one or more")
      ->required()
      ->option_text("...");

  DoctorOptions doctor;
  int doctor_timeout_seconds = static_cast<int>(doctor.https.timeout.count());
  CLI::App* doctor_command = AddCommand(
      app, "doctor", "Say whether the plugin will load and screen players in a server's folder");
  doctor_command
      ->add_option("FOLDER", doctor.folder,
                   "The server's binaries folder, where version.dll goes (default: "
                   "the current folder)")
      ->type_name("");
  doctor_command->add_flag("--fix", doctor.fix,
                           "Move the plugin's files found astray into its folder, and carry "
                           "out config.json's fixes that are edits, keeping it as it was beside "
                           "it");
  doctor_command
      ->add_option("--ask", doctor.ask_steam_id, "Also send one share check for this Steam ID")
      ->option_text("STEAMID");
  AddHttpsOptions(*doctor_command, "Seconds to wait for the answer", doctor_timeout_seconds,
                  doctor.https);

  std::string help_topic;
  CLI::App* help_command = AddCommand(app, "help", "Show how to use the tool, or a command");
  help_command->add_option("COMMAND", help_topic, "The command to show")->type_name("");
  CLI::App* version_command =
      AddCommand(app, "version", "Show the version and the source revision it was built from");
  AddExampleFooters(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      return app.exit(error);  // --help, --version
    }
    if (const std::optional<std::string> unknown = cli::UnknownCommand(app, argc, argv)) {
      return Fail(*unknown);
    }
    if (const std::string repeated = RepeatedOption(app); !repeated.empty()) {
      return Fail(repeated);
    }
    if (const std::string missing = MissingValue(app, argc, argv); !missing.empty()) {
      return Fail(missing);
    }
    const std::optional<std::string> hints[] = {UnquotedPath(*check_command, checked_file),
                                                UnquotedPath(*doctor_command, doctor.folder)};
    std::string message = error.what();
    for (const std::optional<std::string>& hint : hints) {
      if (hint) {
        message += *hint;
      }
    }
    return Fail(message);
  }
  if (help_command->parsed()) {
    return ShowHelp(app, help_topic);
  }
  if (version_command->parsed()) {
    fmt::print("{}\n", kVersion);
    return 0;
  }
  if (check_command->parsed()) {
    return RunCheckConfig(checked_file, strict, fix);
  }
  if (doctor_command->parsed()) {
    doctor.https.timeout = std::chrono::seconds(doctor_timeout_seconds);
    return Doctor(doctor);
  }
  ask.https.timeout = std::chrono::seconds(timeout_seconds);
  RestoreBrackets(argc, argv, ask.steam_ids);
  return RunAsk(ask);
}

}  // namespace
}  // namespace lendwatch::tool

#if defined(_WIN32)
// Windows hands a program its arguments in UTF-16, through wmain (the link
// asks for it with -municode); the tool works in UTF-8 throughout. It opens
// files by their UTF-16 names (ToFileSystemPath), and fmt::print writes its UTF-8
// to a console as UTF-16 and to a pipe or file as it is, so that a name
// shows as given either way.
int wmain(int argc, wchar_t** wide_argv) {
  // Every library loaded from here on (WinHTTP, delay-loaded, and what it
  // imports) comes from the system folder only, never from the server's
  // folder the tool runs in.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::vector<std::string> arguments(argc);
  try {
    for (int i = 0; i < argc; ++i) {
      const std::wstring_view wide = wide_argv[i];
      utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(arguments[i]));
    }
  } catch (const utf8::exception&) {
    return lendwatch::tool::Fail("an argument holds a lone UTF-16 surrogate, which no file "
                                 "name in UTF-8 can hold");
  }
  // Windows' own commands show their help for /?, and so does the tool; no
  // file or folder on Windows has a name with a ?.
  std::replace(arguments.begin() + 1, arguments.end(), std::string("/?"),
               std::string("--help"));
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return cli::WithOutputWritten("lendwatch", cli::kBadInput,
                                [&] { return lendwatch::tool::Run(argc, argv.data()); });
}
#else
int main(int argc, char** argv) {
  return cli::WithOutputWritten("lendwatch", cli::kBadInput,
                                [&] { return lendwatch::tool::Run(argc, argv); });
}
#endif
