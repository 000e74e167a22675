# The host code that the Linux runtime host (hosts/linux) and the
# Windows substitute host (hosts/windows) share: the simulated game, the detour
# registry, the report's record, its log sink, the text conversions and
# the calling of the plugin's completion handlers.
# It needs only the header-only libraries (nlohmann json, spdlog with fmt,
# utfcpp), so each host compiles it with its own settings.
set(HOST_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

function(add_host_common_sources target)
  target_sources(${target} PRIVATE
    ${HOST_COMMON_DIR}/Detours.cpp
    ${HOST_COMMON_DIR}/Game.cpp
    ${HOST_COMMON_DIR}/Handlers.cpp
    ${HOST_COMMON_DIR}/HostTime.cpp
    ${HOST_COMMON_DIR}/LogSinks.cpp
    ${HOST_COMMON_DIR}/Report.cpp
    ${HOST_COMMON_DIR}/Text.cpp
  )
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
