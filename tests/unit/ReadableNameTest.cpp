// The names doctor shows of what a DLL exports and imports: a plain C++
// function's mangled name as a programmer writes it, and every other name,
// a template's among them, as it is, so that a line never names a function
// other than the one the file holds.
#include <string>

#include <gtest/gtest.h>

#include "tools/pe/ReadableName.h"

namespace {

struct Named {
  const char* name;
  const char* shown;
};

TEST(ReadableNameTest, ShowsAPlainFunctionAsItIsWritten) {
  const Named cases[] = {
      {"_ZN3API8Requests16CreateGetRequestERKSs", "API::Requests::CreateGetRequest"},
      {"_ZNK3API8ApiUtils12GetShooterGMEv", "API::ApiUtils::GetShooterGM"},
      {"_Z13GetCurrentDirB5cxx11v", "GetCurrentDir[abi:cxx11]"},
      {"_ZN3API5ToolsB5cxx114NameEv", "API::Tools[abi:cxx11]::Name"},
  };
  for (const Named& named : cases) {
    EXPECT_EQ(pe::ReadableName(named.name), named.shown) << named.name;
  }
}

// A template's name is more than its bare name (max<int>, not max): shown
// whole rather than cut down to a name another function may carry.
TEST(ReadableNameTest, ShowsEveryOtherNameAsItIs) {
  const char* const names[] = {
      "_Z3maxIiET_S0_S0_",                      // int max<int>(int, int)
      "_ZN3API5Tools3GetIiEEvv",                // void API::Tools::Get<int>()
      "?GetApiUtils@API@@YAAEAVApiUtils@1@XZ",  // MSVC's
      "Log_GetLog",                             // C's
      "_ZN3API",                                // cut short
      "_ZNE",
      "_Z",
      "_Z99999999999999999999999a",  // a length past any number
      "_Z9ab",                       // a length past the name's end
      "_Z3GetB",                     // an ABI tag without its name
  };
  for (const std::string name : names) {
    EXPECT_EQ(pe::ReadableName(name), name);
  }
}

}  // namespace
