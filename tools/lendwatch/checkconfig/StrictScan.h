// The strict scan of a config file that the plugin's reading has taken:
// what that reading passes over without a word.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// A SAX pass over the file's text, so that no second document is built:
// where a reading stops, and, read strictly, what the plugin's reading
// passes over: keys given more than once in the top-level object, and text
// after the document.
class StrictScan final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override;
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override;

  // Keys of the top-level object in the order first given, with their count.
  std::vector<std::pair<std::string, int>> Repeated() const;
  std::optional<std::size_t> error_at() const { return error_at_; }

 private:
  bool Open() {
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::map<std::string, int> counts_;
  std::vector<std::string> order_;
  std::optional<std::size_t> error_at_;
};

// Warns of what the plugin's reading of `bytes`, which succeeded, passes
// over: keys given more than once, and text after the settings.
void CheckStrictly(std::string_view bytes, Findings& findings);

}  // namespace lendwatch::tool
