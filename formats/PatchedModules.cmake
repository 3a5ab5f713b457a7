# The plug-in compiles copies of some of the framework's modules, made in the build tree with the mends in
# patches/ applied; Debian's installed framework stays untouched.
#   juce_audio_plugin_client: damaged VST3 and LV2 states, and VST3 and LV2 parameter values that are not
#       finite.
#       The last shutdown, on the host's thread once the plug-in's message thread has ended, runs as the
#       message thread: the singletons' timers stop where they may. The LV2 description written at build
#       time no longer makes a window, which would ask the maker's server for updates. The VST3 edit controller
#       never calls back into the host from inside the host's own call: a program the host chooses, a component
#       state it sets and the plug-in's own restart requests reach it afterwards, from a timer on the host's run
#       loop where it offers one. The LV2 tells the host with state:StateChanged of an edit made in its window.
#   juce_audio_processors: a parameter ignores a value that is not finite.
#   juce_core: numbers are written in the classic locale, whatever the host's global C++ locale is; libcurl
#       leaves a name lookup that outlasts the request's time-out to its own thread instead of holding the
#       request, and with it the plug-in's unload.
#   juce_gui_basics: a key press no longer switches the host's whole process to the user's locale.
set(KORVANE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

# Copies the module into KORVANE_PATCHED_MODULES and applies the patches in order; again only when a patch
# changed.
function(korvane_patch_module module)
    set(copy "${KORVANE_PATCHED_MODULES}/${module}")
    set(patches "")
    set(hashes "")

    foreach(name IN LISTS ARGN)
        set(patch "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${name}")
        list(APPEND patches "${patch}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
        file(SHA256 "${patch}" hash)
        string(APPEND hashes "${hash}\n")
    endforeach()

    set(stamp "${copy}.patched")
    set(stamped "")

    if(EXISTS "${stamp}")
        file(READ "${stamp}" stamped)
    endif()

    if(stamped STREQUAL hashes AND EXISTS "${copy}")
        return()
    endif()

    find_program(KORVANE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${KORVANE_PATCHED_MODULES}")

    # The framework's sources have CRLF line ends; the patches are written against LF.
    file(GLOB_RECURSE sources "${copy}/*.cpp" "${copy}/*.h")

    foreach(source IN LISTS sources)
        file(READ "${source}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${source}" "${text}")
    endforeach()

    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${KORVANE_PATCH_PROGRAM}" -p1 --batch --forward --quiet -d "${KORVANE_PATCHED_MODULES}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${copy}")
            message(FATAL_ERROR "${patch} does not apply:\n${output}")
        endif()
    endforeach()

    file(WRITE "${stamp}" "${hashes}")
endfunction()

# Every target that compiles the module's sources compiles the copy's instead.
function(korvane_compile_patched_copy module)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            get_target_property(sources ${target} INTERFACE_SOURCES)
            list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${KORVANE_PATCHED_MODULES}/${module}/")
            set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
        endif()
    endforeach()
endfunction()

korvane_patch_module(juce_audio_plugin_client juce-plugin-client-state.patch juce-plugin-client-finite-parameters.patch
    juce-plugin-client-last-shutdown.patch juce-plugin-client-lv2-description.patch juce-plugin-client-host-calls.patch)
korvane_patch_module(juce_audio_processors juce-audio-processors-finite-parameters.patch)
korvane_patch_module(juce_core juce-core-number-locale.patch juce-core-curl-quick-exit.patch)
korvane_patch_module(juce_gui_basics juce-gui-basics-key-locale.patch)

set(_korvane_client_targets "")
foreach(kind IN ITEMS VST VST3 LV2 Standalone Unity)
    list(APPEND _korvane_client_targets juce_audio_plugin_client_${kind})
endforeach()
korvane_compile_patched_copy(juce_audio_plugin_client ${_korvane_client_targets})
korvane_compile_patched_copy(juce_audio_processors juce_audio_processors)
korvane_compile_patched_copy(juce_core juce_core)
korvane_compile_patched_copy(juce_gui_basics juce_gui_basics)

# The copy's headers must be the ones its sources see, also where they name them as
# <juce_audio_plugin_client/...>: a header included from both trees would be defined twice.
function(korvane_use_patched_plugin_client shared_code_target)
    foreach(kind IN ITEMS VST VST3 LV2 Standalone Unity)
        if(TARGET ${shared_code_target}_${kind})
            target_include_directories(${shared_code_target}_${kind} BEFORE PRIVATE "${KORVANE_PATCHED_MODULES}")
        endif()
    endforeach()
endfunction()
