#include "screening/Answer.h"

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace lendwatch {

namespace {

// Reads an answer as the JSON library's events arrive, keeping only what the
// verdict needs: the kind of the top-level value, and of the last "response"
// member of it, and the last "lender_steamid" member of that. No document is
// built: the library's copy of a value recurses once per level of nesting,
// and its destruction of a value allocates, which ends the process when
// memory is short. Members of the same name: the last one counts, as in the
// library's documents.
class AnswerReader {
 public:
  using json = nlohmann::json;

  // The lender the answer names, 0 for none (no "response", or a null or
  // empty one, or no "lender_steamid" in it). Raises the JSON library's type
  // error 306 when the top-level value or "response" is not an object, 302
  // when "lender_steamid" is not text, and the number conversion's error
  // when that text is not a number.
  SteamId NamedLender() const {
    if (!top_is_object_) {
      throw json::type_error::create(306, "cannot use value() with a top-level "
                                          "value that is not an object",
                                     nullptr);
    }
    switch (response_) {
      case ResponseKind::Unreadable:
        throw json::type_error::create(
            306, "cannot use value() with a \"response\" that is not an object",
            nullptr);
      case ResponseKind::WithMembers:
        break;
      default:  // absent, null, or empty: no verdict
        return 0;
    }
    switch (lender_) {
      case LenderKind::Absent:
        return 0;
      case LenderKind::NotText:
        throw json::type_error::create(
            302, "type must be string: \"lender_steamid\"", nullptr);
      case LenderKind::Text:
        break;
    }
    return std::stoull(lender_text_, nullptr, 10);
  }

  // --- the JSON library's events ---
  bool null() { return Value(Kind::Null); }
  bool boolean(bool) { return Value(Kind::Scalar); }
  bool number_integer(json::number_integer_t) { return Value(Kind::Scalar); }
  bool number_unsigned(json::number_unsigned_t) { return Value(Kind::Scalar); }
  bool number_float(json::number_float_t, const json::string_t&) {
    return Value(Kind::Scalar);
  }
  bool binary(json::binary_t&) { return Value(Kind::Scalar); }
  bool string(json::string_t& text) {
    if (IsLenderValue()) {
      lender_text_ = text;
    }
    return Value(Kind::Text);
  }
  bool start_object(std::size_t) { return Open(Kind::Object); }
  bool start_array(std::size_t) { return Open(Kind::Array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(json::string_t& name) {
    if (depth_ == 1) {
      in_response_ = name == "response";
    } else if (depth_ == 2 && in_response_) {
      response_ = ResponseKind::WithMembers;
      at_lender_ = name == "lender_steamid";
    }
    return true;
  }
  template <typename Error>
  bool parse_error(std::size_t, const std::string&, const Error& error) {
    throw error;
  }

 private:
  enum class Kind { Null, Scalar, Text, Object, Array };
  enum class ResponseKind { Absent, Empty, EmptyArray, Unreadable, WithMembers };
  enum class LenderKind { Absent, NotText, Text };

  // Whether the value that begins now is a member "lender_steamid" of the
  // "response" object.
  bool IsLenderValue() const {
    return depth_ == 2 && in_response_ && response_ == ResponseKind::WithMembers &&
           at_lender_;
  }

  // Takes note of a value that begins at the current depth.
  bool Value(Kind kind) {
    if (depth_ == 0) {
      top_is_object_ = kind == Kind::Object;
    } else if (depth_ == 1 && in_response_) {
      response_ = ResponseOfKind(kind);
      lender_ = LenderKind::Absent;
    } else if (depth_ == 2 && in_response_) {
      if (response_ == ResponseKind::EmptyArray) {
        response_ = ResponseKind::Unreadable;  // an array with elements
      } else if (IsLenderValue()) {
        lender_ = kind == Kind::Text ? LenderKind::Text : LenderKind::NotText;
      }
    }
    return true;
  }

  static ResponseKind ResponseOfKind(Kind kind) {
    switch (kind) {
      case Kind::Null:
      case Kind::Object:
        return ResponseKind::Empty;  // until a member shows
      case Kind::Array:
        return ResponseKind::EmptyArray;  // until an element shows
      default:
        return ResponseKind::Unreadable;
    }
  }

  bool Open(Kind kind) {
    Value(kind);
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;  // containers open now
  bool top_is_object_ = false;
  bool in_response_ = false;  // inside the value of a top-level "response"
  bool at_lender_ = false;    // after the key "lender_steamid" in it
  ResponseKind response_ = ResponseKind::Absent;
  LenderKind lender_ = LenderKind::Absent;
  std::string lender_text_;
};

}  // namespace

bool IsRefusedAnswer(const std::string& body) {
  return body.empty() || body.find("Forbidden") != std::string::npos;
}

SteamId ReadLender(const std::string& body) {
  // The JSON library takes a zero byte for the end of its input, so a body
  // with one would be read only up to it; no JSON text holds a zero byte,
  // inside a string or out.
  if (const std::size_t zero = body.find('\0'); zero != std::string::npos) {
    throw nlohmann::json::parse_error::create(
        101, zero + 1, "syntax error: a zero byte in the answer", nullptr);
  }
  AnswerReader reader;
  nlohmann::json::sax_parse(body, &reader);  // strict: raises on any fault
  return reader.NamedLender();
}

}  // namespace lendwatch
