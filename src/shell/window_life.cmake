# The main window's life (start-up, close, shell commands), added to renzoku_gui.
# Included from src/ui/CMakeLists.txt beside the window it belongs to.
target_sources(renzoku_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main_lifecycle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program.h ${CMAKE_CURRENT_LIST_DIR}/program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/close_on_signal.h ${CMAKE_CURRENT_LIST_DIR}/close_on_signal.cpp)
