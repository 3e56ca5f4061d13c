# The platform's controls and desktop services (window side), added to renzoku_gui.
# Included from src/ui/CMakeLists.txt so this folder's core list stays separate.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(renzoku_gui PRIVATE
    ${_dir}/twips.h ${_dir}/twips.cpp ${_dir}/key_codes.h ${_dir}/key_codes.cpp
    ${_dir}/drive_list.h ${_dir}/drive_list.cpp ${_dir}/dir_list.h ${_dir}/dir_list.cpp
    ${_dir}/file_list.h ${_dir}/file_list.cpp
    ${_dir}/message_boxes.h ${_dir}/message_boxes.cpp ${_dir}/desktop_services.h
    ${_dir}/file_dialogs.h ${_dir}/file_dialogs.cpp ${_dir}/font_dialog.h ${_dir}/font_dialog.cpp
    ${_dir}/help.h ${_dir}/help.cpp ${_dir}/clipboard.cpp ${_dir}/fonts.h ${_dir}/fonts.cpp
    ${_dir}/window_placement.h ${_dir}/window_placement.cpp
    ${_dir}/qt_translation.h ${_dir}/qt_translation.cpp
    ${_dir}/help_window.h ${_dir}/help_window.cpp)
set_source_files_properties(${_dir}/help.cpp PROPERTIES
    COMPILE_DEFINITIONS "RENZOKU_HELP_SUBDIR=\"${CMAKE_INSTALL_DATADIR}/renzoku/help\"")
unset(_dir)
