// The table of findings: each finding check-config and doctor can make,
// with its one severity and what follows from it until it is fixed. Both
// commands take a finding's severity from here, so that they never judge
// one file differently.
#pragma once

#include <string_view>

namespace lendwatch::tool {

// How much a finding weighs: an error is a problem to fix (exit 1), a
// warning is one with --strict, a note is neither.
enum class Severity { kError, kWarning, kNote };

// What follows from a problem until it is fixed, as the verdict says it,
// the heaviest first: the heaviest a problem found has decides the verdict.
enum class Effect {
  kWillNotLoad,          // the plugin stops at load
  kScreensNobody,        // it loads, and no player is screened
  kKicksNobody,          // it screens, and kicks nobody
  kNotAsMeant,           // a setting the plugin cannot use as written
  kScreensWhitelisted,   // whitelisted players are screened as well
  kNone,
};

struct FindingRow {
  std::string_view name;  // one word a test can name it by
  Severity severity;
  Effect effect;
};

namespace finding {

inline constexpr FindingRow kUtf16{"utf-16", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kNotUtf8{"not-utf-8", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kNul{"nul", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kCurlyQuotes{"curly-quotes", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kTrailingComma{"trailing-comma", Severity::kError,
                                           Effect::kWillNotLoad};
inline constexpr FindingRow kNotJson{"not-json", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kNumberTooLarge{"number-too-large", Severity::kError,
                                            Effect::kWillNotLoad};
inline constexpr FindingRow kUnopened{"unopened", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kNotAnObject{"not-an-object", Severity::kError,
                                         Effect::kScreensNobody};
inline constexpr FindingRow kRepeatedKey{"repeated-key", Severity::kWarning, Effect::kNone};
inline constexpr FindingRow kNulAfter{"nul-after", Severity::kWarning, Effect::kNone};
inline constexpr FindingRow kTextAfter{"text-after", Severity::kWarning, Effect::kNone};
inline constexpr FindingRow kKeyUnusable{"key-unusable", Severity::kError,
                                         Effect::kScreensNobody};
inline constexpr FindingRow kKickMessageUnusable{"kick-message-unusable", Severity::kError,
                                                 Effect::kKicksNobody};
inline constexpr FindingRow kValueUnusable{"value-unusable", Severity::kError,
                                           Effect::kNotAsMeant};
inline constexpr FindingRow kKeyEmpty{"key-empty", Severity::kError, Effect::kScreensNobody};
inline constexpr FindingRow kKeyWithSpace{"key-with-space", Severity::kError,
                                          Effect::kScreensNobody};
inline constexpr FindingRow kKeyWithText{"key-with-text", Severity::kError,
                                         Effect::kScreensNobody};
inline constexpr FindingRow kKeyInvisible{"key-invisible", Severity::kError,
                                          Effect::kScreensNobody};
inline constexpr FindingRow kKeyPlaceholder{"key-placeholder", Severity::kError,
                                            Effect::kScreensNobody};
inline constexpr FindingRow kKeyNotAKey{"key-not-a-key", Severity::kError,
                                        Effect::kScreensNobody};
inline constexpr FindingRow kKickMessageEmpty{"kick-message-empty", Severity::kWarning,
                                              Effect::kNone};
inline constexpr FindingRow kKickMessageNul{"kick-message-nul", Severity::kWarning,
                                            Effect::kNone};
inline constexpr FindingRow kKeyElsewhere{"key-elsewhere", Severity::kWarning, Effect::kNone};
inline constexpr FindingRow kUnreadKey{"unread-key", Severity::kWarning, Effect::kNone};
inline constexpr FindingRow kKeyLetterCase{"key-letter-case", Severity::kWarning,
                                           Effect::kNone};
inline constexpr FindingRow kWhitelistShape{"whitelist-shape", Severity::kWarning,
                                            Effect::kNone};
inline constexpr FindingRow kEntryNoAccount{"entry-no-account", Severity::kError,
                                            Effect::kScreensWhitelisted};
inline constexpr FindingRow kEntryString{"entry-string", Severity::kError,
                                         Effect::kScreensWhitelisted};
inline constexpr FindingRow kEntryFloatNone{"entry-float-none", Severity::kError,
                                            Effect::kScreensWhitelisted};
inline constexpr FindingRow kEntryFloatNobody{"entry-float-nobody", Severity::kError,
                                              Effect::kScreensWhitelisted};
inline constexpr FindingRow kEntryFloatWide{"entry-float-wide", Severity::kWarning,
                                            Effect::kNone};
inline constexpr FindingRow kEntryOther{"entry-other", Severity::kError,
                                        Effect::kScreensWhitelisted};
inline constexpr FindingRow kNote{"note", Severity::kNote, Effect::kNone};
// What doctor finds of the folder beyond config.json: a missing or wrong
// DLL, a file that may not be read; and a share check that failed.
inline constexpr FindingRow kFolder{"folder", Severity::kError, Effect::kWillNotLoad};
inline constexpr FindingRow kAskFailed{"ask-failed", Severity::kError, Effect::kScreensNobody};


}  // namespace finding

}  // namespace lendwatch::tool
