// The names a PE file exports and imports, as a programmer writes them: a
// C++ function's mangled name shown without its parameters.
#pragma once

#include <string>

namespace pe {

// A function's name in the form a programmer writes it, without its
// parameters ("API::Requests::CreateGetRequest"), as GCC and Clang mangle
// it when it is a plain name: one name, or names nested in namespaces and
// classes ("_ZN3API8Requests16CreateGetRequestE..."). Any other name, a
// template's or MSVC's among them, is shown as it is. The names come from
// an untrusted file: this reading costs no more than the name's length, while
// a full demangler follows references that let a short name stand for text
// that doubles with each nesting.
std::string ReadableName(const std::string& name);

}  // namespace pe
