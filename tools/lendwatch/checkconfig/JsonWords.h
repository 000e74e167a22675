// A JSON value as a sentence of the tool names it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lendwatch::tool {

// "a string", "an array", "null": a value's JSON type as a sentence needs it.
std::string KindOf(const nlohmann::json& value);

// A value as the file writes it; arrays and objects only by their brackets,
// so that a deeply nested one costs no deep recursion.
std::string ShownValue(const nlohmann::json& value);

}  // namespace lendwatch::tool
