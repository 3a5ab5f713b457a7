# The plug-in targets compile a copy of the framework's plug-in client module, made in the build tree
# with the mends in patches/ applied; Debian's installed framework stays untouched.
set(KORVANE_CLIENT_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-plugin-client-state.patch")
set(KORVANE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")
set(_korvane_client "${KORVANE_PATCHED_MODULES}/juce_audio_plugin_client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVANE_CLIENT_PATCH}")

file(SHA256 "${KORVANE_CLIENT_PATCH}" _korvane_patch_hash)
set(_korvane_stamp "${_korvane_client}.patched")
set(_korvane_stamped_hash "")

if(EXISTS "${_korvane_stamp}")
    file(READ "${_korvane_stamp}" _korvane_stamped_hash)
endif()

if(NOT _korvane_stamped_hash STREQUAL _korvane_patch_hash OR NOT EXISTS "${_korvane_client}")
    find_program(KORVANE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${_korvane_client}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${KORVANE_PATCHED_MODULES}")

    # The framework's sources have CRLF line ends; the patch is written against LF.
    file(GLOB_RECURSE _korvane_client_sources "${_korvane_client}/*.cpp" "${_korvane_client}/*.h")

    foreach(source IN LISTS _korvane_client_sources)
        file(READ "${source}" _text)
        string(REPLACE "\r\n" "\n" _text "${_text}")
        file(WRITE "${source}" "${_text}")
    endforeach()

    execute_process(
        COMMAND "${KORVANE_PATCH_PROGRAM}" -p1 --batch --forward --quiet -d "${KORVANE_PATCHED_MODULES}"
                -i "${KORVANE_CLIENT_PATCH}"
        RESULT_VARIABLE _korvane_patch_result
        OUTPUT_VARIABLE _korvane_patch_output
        ERROR_VARIABLE _korvane_patch_output)

    if(NOT _korvane_patch_result EQUAL 0)
        file(REMOVE_RECURSE "${_korvane_client}")
        message(FATAL_ERROR "The plug-in client patch does not apply:\n${_korvane_patch_output}")
    endif()

    file(WRITE "${_korvane_stamp}" "${_korvane_patch_hash}")
endif()

# Every format's wrapper target compiles the copy in place of the installed sources.
foreach(kind IN ITEMS VST VST3 LV2 Standalone Unity)
    if(TARGET juce_audio_plugin_client_${kind})
        get_target_property(_sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        list(TRANSFORM _sources REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/" "${_korvane_client}/")
        set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES ${_sources})
    endif()
endforeach()

# The copy's headers must be the ones its sources see, also where they name them as
# <juce_audio_plugin_client/...>: a header included from both trees would be defined twice.
function(korvane_use_patched_plugin_client shared_code_target)
    foreach(kind IN ITEMS VST VST3 LV2 Standalone Unity)
        if(TARGET ${shared_code_target}_${kind})
            target_include_directories(${shared_code_target}_${kind} BEFORE PRIVATE "${KORVANE_PATCHED_MODULES}")
        endif()
    endforeach()
endfunction()
