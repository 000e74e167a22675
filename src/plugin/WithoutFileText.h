// What a line may show of an error about config.json, which holds the
// server's Steam Web API key. Admins paste the server's log and the admin
// tool's output into public help channels, so no line shows the key or a
// part of it: a line that must point into the file gives a line and a
// column, never the file's text. The plugin's "Load failed:" line and the
// admin tool's findings both follow this rule.
#pragma once

#include <string_view>

namespace lendwatch {

// `reason`, an error's text, without the text of the file that the JSON
// library quotes in it: a parse error ends in "; last read: '<token>'", the
// token it stopped in, which is the whole key when the key's string meets
// a line end, a tab or a bad escape, or the file ends inside it; "number
// overflow parsing '<token>'" names the number it read. What remains of a
// parse error names the place by line and column. Any other reason is
// returned whole.
std::string_view WithoutFileText(std::string_view reason) noexcept;

}  // namespace lendwatch
