// lendwatch-sim ask: real share checks through the host's request service.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct AskOptions {
  std::string config_file;
  std::vector<std::string> steam_ids;
  std::string connect_to;  // HOST:PORT to connect to instead, or empty
  std::string ca_file;     // certificate authorities to trust, or empty
};

// Thrown for a config file or Steam ID that cannot be used.
class AskError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends one share check per Steam ID with the configured key and prints
// one verdict a line; never prints the key. Raises AskError.
void Ask(const AskOptions& options);
