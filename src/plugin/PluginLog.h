// The plugin's one logger and its never-raising error line. The lifecycle,
// the entry layer and the screening write through them; this header includes
// nothing else of the plugin, so the screening depends on it alone and never
// on the lifecycle that calls the screening.
#pragma once

#include <memory>
#include <string_view>

namespace spdlog {
class logger;
}

namespace lendwatch {

// The holder of the plugin's one logger, "Lendwatch". Empty until Load fills
// it; created on first use, exactly once even when threads race on it.
std::shared_ptr<spdlog::logger>& PluginLog();

// Writes `message` at level error through PluginLog, if it holds a logger.
// Never raises: it reports failures of code that must not fail.
void LogErrorQuietly(std::string_view message) noexcept;

// Writes "<context>: <reason>" as LogErrorQuietly does, the reason without
// the text of config.json that it quotes (WithoutFileText) and shown as
// ShownText shows outside text: escaped into one line of text and cut at
// its bound. When memory for the line runs out, writes as much of it as a
// buffer on the stack holds.
void LogErrorQuietly(std::string_view context, std::string_view reason) noexcept;

}  // namespace lendwatch
