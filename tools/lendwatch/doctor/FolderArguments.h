// doctor's arguments: the folder as cmd.exe hands it over, and why the
// arguments cannot be used.
#pragma once

#include <string>

#include "tools/lendwatch/doctor/Doctor.h"
#include "tools/lendwatch/input/Problem.h"

namespace lendwatch::tool {

// cmd.exe takes a backslash before a closing quote for a quote inside the
// argument, so "C:\Ark Server\" arrives as C:\Ark Server". The folder meant,
// without that quote, when there is one of that name and none of the name
// as given (Linux allows a " in a name); else `folder`.
std::string FolderMeant(const std::string& folder);

// Why the arguments cannot be used, or none.
Problem ArgumentProblem(const DoctorOptions& options);

}  // namespace lendwatch::tool
