# Targets that compile the framework's core module compile a copy of it, made in the build tree with
# patches/juce-core-curl-quick-exit.patch applied: Debian's JUCE 7.0.5 lets libcurl hold a timed-out request
# until a name lookup that hangs has ended, and with it the plug-in's unload. Debian's copy stays untouched.
set(KORVANE_CORE_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-core-curl-quick-exit.patch")
set(_korvane_core_copy "${CMAKE_BINARY_DIR}/juce-patched-core")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVANE_CORE_PATCH}")

file(SHA256 "${KORVANE_CORE_PATCH}" _korvane_core_hash)
set(_korvane_core_stamp "${_korvane_core_copy}/juce_core.patched")
set(_korvane_core_stamped_hash "")

if(EXISTS "${_korvane_core_stamp}")
    file(READ "${_korvane_core_stamp}" _korvane_core_stamped_hash)
endif()

if(NOT _korvane_core_stamped_hash STREQUAL _korvane_core_hash OR NOT EXISTS "${_korvane_core_copy}/juce_core")
    find_program(KORVANE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${_korvane_core_copy}")
    file(COPY "${JUCE_MODULES_DIR}/juce_core" DESTINATION "${_korvane_core_copy}")

    # The framework's sources have CRLF line ends; the patch is written against LF.
    file(READ "${_korvane_core_copy}/juce_core/native/juce_curl_Network.cpp" _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    file(WRITE "${_korvane_core_copy}/juce_core/native/juce_curl_Network.cpp" "${_text}")

    execute_process(
        COMMAND "${KORVANE_PATCH_PROGRAM}" -p1 --batch --forward --quiet -d "${_korvane_core_copy}"
                -i "${KORVANE_CORE_PATCH}"
        RESULT_VARIABLE _korvane_patch_result
        OUTPUT_VARIABLE _korvane_patch_output
        ERROR_VARIABLE _korvane_patch_output)

    if(NOT _korvane_patch_result EQUAL 0)
        file(REMOVE_RECURSE "${_korvane_core_copy}")
        message(FATAL_ERROR "The core module patch does not apply:\n${_korvane_patch_output}")
    endif()

    file(WRITE "${_korvane_core_stamp}" "${_korvane_core_hash}")
endif()

# Only the module's own source file moves: it includes the copy's headers by relative paths, while every
# other file, in and out of the framework, keeps including Debian's identical headers.
get_target_property(_sources juce_core INTERFACE_SOURCES)
list(TRANSFORM _sources REPLACE "^${JUCE_MODULES_DIR}/juce_core/" "${_korvane_core_copy}/juce_core/")
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES ${_sources})
