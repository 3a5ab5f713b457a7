# Third-party code is compiled as such: the framework's and the system libraries' headers are system
# headers, and the framework's module sources that our targets compile get flags of their own, so that a
# build shows the project's own warnings and nothing else. KORVANE_WERROR (scripts/test.sh sets it) turns
# those into errors.
option(KORVANE_WERROR "Treat warnings in the project's own sources as errors" OFF)

if(KORVANE_WERROR)
    add_compile_options(-Werror)
endif()

# Call in each directory whose targets compile the framework's modules, after those targets exist: the
# framework defines some of its helper targets only then.
function(korvane_treat_framework_as_third_party)
    get_property(top_targets DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(local_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    set(sources)

    foreach(framework_target IN LISTS top_targets local_targets)
        if(framework_target MATCHES "^(juce_|pkgconfig_)")
            # Consumers see the target's include directories as system directories.
            set_property(TARGET ${framework_target} PROPERTY SYSTEM TRUE)
            get_target_property(target_sources ${framework_target} INTERFACE_SOURCES)

            if(target_sources)
                list(APPEND sources ${target_sources})
            endif()
        endif()
    endforeach()

    list(REMOVE_DUPLICATES sources)
    set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS -w)
endfunction()
