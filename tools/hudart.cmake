# The HUD's images: the dashboard atlas with its region table, the glyph
# sheets, the game-over banner and the score-list icons.
find_package(Freetype REQUIRED)
add_executable(hudart ${CMAKE_CURRENT_LIST_DIR}/hudart.cpp)
target_link_libraries(hudart PRIVATE Freetype::Freetype PNG::PNG)
