#include "tools/lendwatch/checkconfig/JsonWords.h"

namespace lendwatch::tool {

using nlohmann::json;

std::string KindOf(const json& value) {
  if (value.is_null()) {
    return "null";
  }
  const std::string name = value.type_name();
  return (value.is_array() || value.is_object() ? "an " : "a ") + name;
}

std::string ShownValue(const json& value) {
  if (value.is_array()) {
    return "[...]";
  }
  if (value.is_object()) {
    return "{...}";
  }
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lendwatch::tool
