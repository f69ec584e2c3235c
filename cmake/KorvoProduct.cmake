# The product: one processor built as the standalone application, a VST3 and
# an LV2 plug-in. The target "Korvo" is the shared code that every format,
# test, benchmark and tool links: the framework modules are compiled into it
# once, together with the object libraries of our layers.
set(KORVO_LV2_URI "https://haldenworks.com/plugins/korvo")

juce_add_plugin(Korvo
    PRODUCT_NAME "Korvo"
    COMPANY_NAME "Halden Works"
    BUNDLE_ID "com.haldenworks.korvo"
    PLUGIN_MANUFACTURER_CODE Hald
    PLUGIN_CODE Krvo
    FORMATS Standalone VST3 LV2
    LV2URI "${KORVO_LV2_URI}"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    VST3_CATEGORIES Instrument Drum
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_compile_definitions(Korvo
    PUBLIC
        JucePlugin_LV2URI="${KORVO_LV2_URI}"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        # Hosting other plug-ins is for the test host alone.
        JUCE_PLUGINHOST_VST3=$<BOOL:${KORVO_FUZZ}>)

target_link_libraries(Korvo
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_recommended_config_flags)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(Korvo PRIVATE -Wno-dangling-pointer)
endif()

# The framework's headers are not held to our warning level.
foreach(module juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
        juce_audio_plugin_client)
    get_target_property(module_includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    if(module_includes)
        set_property(TARGET ${module} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${module_includes})
    endif()
endforeach()

# Where the built products land, for tests and scripts.
set(KORVO_ARTEFACTS ${CMAKE_CURRENT_BINARY_DIR}/Korvo_artefacts/${CMAKE_BUILD_TYPE} CACHE INTERNAL "")

# The framework's headers with the shared code's settings, without its
# sources: what our layers compile against. The settings must match the
# shared code's exactly, since they shape the framework's classes.
add_library(korvo_juce_headers INTERFACE)
target_include_directories(korvo_juce_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(korvo_juce_headers INTERFACE $<TARGET_PROPERTY:Korvo,COMPILE_DEFINITIONS>)

# One layer of the program: an object library of the folder's sources,
# compiled into the shared code. It sees its own folder and the public
# folders of the layers it depends on, nothing above it. Its sources are
# compiled a few to a unit, so that the framework's headers are read once
# for several of them.
function(korvo_add_layer name)
    cmake_parse_arguments(LAYER "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} OBJECT ${sources})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${LAYER_DEPENDS} PRIVATE korvo_juce_headers)
    target_compile_options(${name} PRIVATE ${KORVO_WARNINGS})
    # Compiled like the shared code itself: it ends up in the plug-in libraries.
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-dangling-pointer)
    endif()
    target_link_libraries(Korvo PUBLIC ${name})
endfunction()

# Lets test, benchmark and tool executables see the shared code's headers
# and settings without compiling the framework modules a second time.
function(korvo_use_core target)
    target_link_libraries(${target} PRIVATE Korvo korvo_juce_headers)
endfunction()

# The web view helper ships beside the application and inside both plug-in
# bundles, next to the binary that starts it. The copy is made as the binary
# links, so a changed helper links it again.
function(korvo_ship_webview_helper)
    foreach(format Standalone VST3 LV2)
        add_dependencies(Korvo_${format} korvo-webview)
        set_property(TARGET Korvo_${format} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:korvo-webview>)
        add_custom_command(TARGET Korvo_${format} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:korvo-webview>
                    $<TARGET_FILE_DIR:Korvo_${format}>/korvo-webview
            VERBATIM)
    endforeach()
endfunction()
