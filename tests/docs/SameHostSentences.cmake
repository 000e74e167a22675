# Fails unless README.md and the admin guide say in the same words which hosts
# the DLL loads into: the paragraph that begins with LEAD in each file.
# Run as: cmake -DREADME=<path> -DGUIDE=<path> -P SameHostSentences.cmake
cmake_minimum_required(VERSION 3.25)

set(lead "Which servers this build loads into:")

# The paragraph of FILE that begins with LEAD, up to the next blank line.
function(host_paragraph file out)
  file(READ ${file} text)
  string(FIND "${text}" "${lead}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${file} has no paragraph beginning \"${lead}\"")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "\n\n" end)
  string(SUBSTRING "${text}" 0 ${end} paragraph)
  # Line breaks are where an editor wrapped the words, not part of them.
  string(REGEX REPLACE "[ \n]+" " " paragraph "${paragraph}")
  set(${out} "${paragraph}" PARENT_SCOPE)
endfunction()

host_paragraph(${README} readme)
host_paragraph(${GUIDE} guide)
if(NOT readme STREQUAL guide)
  message(FATAL_ERROR "The hosts the DLL loads into are told differently:\n"
                      "${README}:\n  ${readme}\n${GUIDE}:\n  ${guide}")
endif()
