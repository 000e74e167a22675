// The floor of reading an answer: the JSON library's own parse of the
// answer's body into a reader that keeps nothing, called as the plugin's
// reading calls it (a whole string, strict). Runs COUNT parses inside
// MeasuredCalls, so that callgrind counts their instructions
// (scripts/callgrind.sh shows the plugin's answers against them); "baseline"
// calls an empty step, the loop's own cost. A program of its own: the
// library's code it instantiates would otherwise be the copy that the
// linker keeps for the plugin's reading too, and change what is measured
// there.
//
//   lendwatch-floor BODY COUNT
//
// BODY is baseline, clean-answer or lender-answer (bench/BenchPlugin.h).
// Exit 0 when every body parsed, 1 otherwise, 2 for bad arguments.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchPlugin.h"
#include "bench/MeasuredCalls.h"

namespace {

// One body per parse, made before the parses, as for the plugin's answers.
std::vector<std::string> bodies;
std::size_t next_body = 0;
std::uint64_t unread_bodies = 0;

// Takes the JSON library's events and keeps nothing.
struct KeepNothing {
  using json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) {
    return true;
  }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    return false;
  }
};

[[gnu::noinline]] void NothingStep() {}
[[gnu::noinline]] void ParseStep() {
  KeepNothing reader;
  if (!nlohmann::json::sax_parse(bodies[next_body++], &reader)) {
    ++unread_bodies;
  }
}

const char* BodyNamed(std::string_view name) {
  if (name == "clean-answer") {
    return bench::kCleanAnswer;
  }
  if (name == "lender-answer") {
    return bench::kLenderAnswer;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view name = argc == 3 ? argv[1] : "";
  const char* body = BodyNamed(name);
  if (body == nullptr && name != "baseline") {
    std::cerr << "usage: lendwatch-floor BODY COUNT; BODY is one of baseline "
                 "clean-answer lender-answer\n";
    return 2;
  }
  const std::uint64_t count = std::stoull(argv[2]);
  void (*step)() = &NothingStep;
  if (body != nullptr) {
    bodies.assign(count + 1, body);
    step = &ParseStep;
  }
  step();  // the first call, not counted
  MeasuredCalls(step, count);
  if (unread_bodies != 0) {
    std::cerr << name << ": " << unread_bodies << " bodies did not parse\n";
    return 1;
  }
  return 0;
}
