# The HUD's images: the dashboard atlas with its region table, the glyph
# sheets, the game-over banner and the score-list icons.
find_package(Freetype REQUIRED)
add_executable(hudart ${CMAKE_CURRENT_LIST_DIR}/hudart.cpp)
# Its images go through the one PNG writer of the system layer, which the
# package build waits for (a small library, built early).
target_link_libraries(hudart PRIVATE Freetype::Freetype kv_system)
