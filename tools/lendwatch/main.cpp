// lendwatch: the admin's tool for the Lendwatch plugin. check-config says
// what the plugin will make of a config.json; ask sends share checks with
// its key and reads the answers as the plugin does; doctor says whether the
// plugin will load and screen players in a server's binaries folder.
//
// Exit codes: 0 when all is well, 1 when check-config found an error (or,
// with --strict, a warning), ask did not get every answer or doctor found
// something wrong in the folder, 2 for bad arguments or a file or folder
// that cannot be read.
#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/UnknownCommand.h"
#include "tools/lendwatch/Ask.h"
#include "tools/lendwatch/CheckConfig.h"
#include "tools/lendwatch/Doctor.h"

#if defined(_WIN32)
#include <iterator>
#include <string_view>

#include <windows.h>

#include <utf8.h>
#endif

namespace {

constexpr int kBadInput = 2;

int Fail(const std::string& message) {
  fmt::print(stderr, "lendwatch: {}\n", message);
  return kBadInput;
}

// A path with spaces given without quotes arrives as several words: the
// first is taken for the file and the others are not expected. Says how to
// write it, or an empty text when the words are something else.
std::string UnquotedPath(const CLI::App& command, const std::string& first) {
  const std::vector<std::string> others = command.remaining();
  const bool words = !first.empty() && !others.empty() &&
                     std::none_of(others.begin(), others.end(), [](const std::string& other) {
                       return other.starts_with('-');
                     });
  return words ? fmt::format("; a path with spaces needs quotes: \"{} {}\"", first,
                             fmt::join(others, " "))
               : std::string();
}

int RunCheckConfig(const std::string& path, bool strict) {
  if (const std::string problem = PathProblem(path); !problem.empty()) {
    return Fail(problem);
  }
  const std::vector<Finding> findings = CheckConfig(path);
  PrintFindings(path, findings, stdout);
  return ExitCode(findings, strict);
}

// CLI11 reads an argument in brackets as a list and takes the brackets
// off, so "[U:1:X]" arrives as "U:1:X"; each such ID is given back the
// brackets it was typed with, so that ask shows it as typed.
void RestoreBrackets(int argc, char** argv, std::vector<std::string>& steam_ids) {
  const std::vector<std::string> typed(argv, argv + argc);
  for (std::string& id : steam_ids) {
    const std::string bracketed = "[" + id + "]";
    if (std::find(typed.begin(), typed.end(), bracketed) != typed.end()) {
      id = bracketed;
    }
  }
}

int RunAsk(const AskOptions& options) {
  if (const std::string problem = PathProblem(options.config_file); !problem.empty()) {
    return Fail(problem);
  }
  return Ask(options);
}

// The tool itself, with its arguments in UTF-8.
int Run(int argc, char** argv) {
  CLI::App app{"The admin's tool for the Lendwatch plugin."};
  app.set_version_flag("--version", "lendwatch " LENDWATCH_VERSION);
  app.require_subcommand(1);

  std::string checked_file;
  bool strict = false;
  CLI::App* check_command =
      app.add_subcommand("check-config", "Say what the plugin makes of a config.json");
  check_command->add_option("FILE", checked_file, "The config.json")->required();
  check_command->add_flag("--strict", strict, "Fail (exit 1) on warnings too");

  AskOptions ask;
  int timeout_seconds = static_cast<int>(ask.https.timeout.count());
  CLI::App* ask_command =
      app.add_subcommand("ask", "Send share checks with the key of a config.json");
  ask_command->add_option("--config", ask.config_file, "config.json with the API key")
      ->required();
  ask_command->add_option("--timeout", timeout_seconds, "Seconds to wait for each answer")
      ->check(CLI::Range(1, 600))
      ->capture_default_str();
#if !defined(_WIN32)
  ask_command->add_option("--connect-to", ask.https.connect_to,
                          "Connect to HOST:PORT instead (for a local stand-in)");
  ask_command->add_option("--cacert", ask.https.ca_file,
                          "Trust the certificate authorities in this PEM file");
#endif
  ask_command->add_option("STEAMID", ask.steam_ids, "Steam IDs to check")->required();

  DoctorOptions doctor;
  int doctor_timeout_seconds = static_cast<int>(doctor.https.timeout.count());
  CLI::App* doctor_command = app.add_subcommand(
      "doctor", "Say whether the plugin will load and screen players in a server's folder");
  doctor_command->add_option("FOLDER", doctor.folder,
                             "The server's binaries folder, where version.dll goes (default: "
                             "the current folder)");
  doctor_command->add_option("--ask", doctor.ask_steam_id,
                             "Also send one share check for this Steam ID");
  doctor_command->add_option("--timeout", doctor_timeout_seconds,
                             "Seconds to wait for the answer")
      ->check(CLI::Range(1, 600))
      ->capture_default_str();
#if !defined(_WIN32)
  doctor_command->add_option("--connect-to", doctor.https.connect_to,
                             "Connect to HOST:PORT instead (for a local stand-in)");
  doctor_command->add_option("--cacert", doctor.https.ca_file,
                             "Trust the certificate authorities in this PEM file");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      return app.exit(error);  // --help, --version
    }
    const std::string unknown = cli::UnknownCommand(app, argc, argv);
    if (!unknown.empty()) {
      return Fail(unknown);
    }
    return Fail(error.what() + UnquotedPath(*check_command, checked_file) +
                UnquotedPath(*doctor_command, doctor.folder));
  }
  if (check_command->parsed()) {
    return RunCheckConfig(checked_file, strict);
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
    return Fail("an argument holds a lone UTF-16 surrogate, which no file name in "
                "UTF-8 can hold");
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
