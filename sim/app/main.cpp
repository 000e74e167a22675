// lendwatch-sim: runs the Lendwatch plugin in a simulated game server, and
// serves the Steam Web API stand-in.
//
// Exit codes: 0 when the command ran, 1 when the host itself failed, 2 for
// bad arguments or a bad scenario.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cli/ExitCode.h"
#include "cli/UnknownCommand.h"
#include "cli/WrittenOutput.h"
#include "sim/app/RunPaths.h"
#include "sim/app/Scenario.h"
#include "sim/app/Session.h"
#include "sim/app/StandInCommand.h"

namespace {

constexpr int kRan = 0;
constexpr int kHostFailed = 1;

// The plugin the build made, next to this program.
std::string DefaultPluginPath() {
  // The link names the running program whatever the working directory is. If it cannot be read,
  // `self` is empty and the result is the bare name Lendwatch.so, which a session resolves against
  // the working directory.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "Lendwatch.so").string();
}

int Fail(int code, const std::string& message) {
  fmt::print(stderr, "lendwatch-sim: {}\n", message);
  return code;
}

int Run(const SessionOptions& options) {
  if (options.server_dir.empty() && options.config_file.empty()) {
    return Fail(cli::kBadInput, "run needs --config FILE or --server-dir DIR");
  }
  if (const std::optional<std::string> fault = BadRunPath(options)) {
    return Fail(cli::kBadInput, *fault);
  }
  Scenario scenario;
  try {
    scenario = ReadScenario(options.scenario_file);
  } catch (const ScenarioError& error) {
    return Fail(cli::kBadInput, error.what());
  }
  for (const std::string& slow : SlowAnswers(scenario)) {
    fmt::print(stderr, "lendwatch-sim: warning: {}: {}\n", options.scenario_file, slow);
  }
  try {
    RunSession(options, scenario);
  } catch (const HostFailure& failure) {
    return Fail(kHostFailed, failure.what());
  }
  return kRan;
}

int RunStandIn(const std::string& scenario_file, const std::string& ca_out) {
  Scenario scenario;
  try {
    scenario = ReadScenario(scenario_file);
  } catch (const ScenarioError& error) {
    return Fail(cli::kBadInput, error.what());
  }
  // Catches more than Run does, because ServeStandIn reports a CA file it cannot write as a plain
  // std::runtime_error, not as a HostFailure.
  try {
    ServeStandIn(scenario, ca_out);
  } catch (const std::exception& error) {
    return Fail(kHostFailed, error.what());
  }
  return kRan;
}

}  // namespace

namespace {

int RunCommand(int argc, char** argv) {
  CLI::App app{"Runs the Lendwatch plugin in a simulated ARK game server.", "lendwatch-sim"};
  app.set_version_flag("--version", "lendwatch-sim " LENDWATCH_VERSION);
  app.require_subcommand(1);

  SessionOptions run;
  run.plugin = DefaultPluginPath();
  CLI::App* run_command = app.add_subcommand("run", "Play a scenario on a simulated server");
  auto* config = run_command->add_option("--config", run.config_file,
                                         "config.json to give the plugin");
  run_command->add_option("--server-dir", run.server_dir,
                          "Use this server directory as it is")
      ->excludes(config)
      ->check(CLI::ExistingDirectory);
  run_command->add_option("--scenario", run.scenario_file, "Scenario file")->required();
  run_command->add_option("--report", run.report_file, "Write the report here");
  run_command->add_option("--log", run.log_file, "Also log to this file");
  run_command->add_option("--plugin", run.plugin, "The plugin library")
      ->capture_default_str();

  std::string stand_in_scenario;
  std::string ca_out;
  CLI::App* stand_in_command =
      app.add_subcommand("stand-in", "Serve the Steam Web API stand-in until stdin ends");
  stand_in_command->add_option("--scenario", stand_in_scenario, "Scenario file")->required();
  stand_in_command->add_option("--cacert-out", ca_out, "Write the CA certificate here")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      return app.exit(error);  // --help
    }
    const std::optional<std::string> unknown = cli::UnknownCommand(app, argc, argv);
    return Fail(cli::kBadInput, unknown ? *unknown : error.what());
  }
  if (run_command->parsed()) {
    return Run(run);
  }
  return RunStandIn(stand_in_scenario, ca_out);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::WithOutputWritten("lendwatch-sim", kHostFailed,
                                [&] { return RunCommand(argc, argv); });
}
