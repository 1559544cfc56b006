# Included by the Pellmoor CMakeLists: the window and its views as the library PellmoorViews (which the
# widget tests link too), the program Pellmoor on top of it, and the Brazilian Portuguese translation,
# compiled from its Qt Linguist file at build time.
find_package(Qt6 REQUIRED COMPONENTS Widgets LinguistTools)

file(GLOB PELLMOOR_VIEW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/Views/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Views/*.hpp)
add_library(PellmoorViews STATIC ${PELLMOOR_VIEW_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/Resources/PellmoorViews.qrc)
set_target_properties(PellmoorViews PROPERTIES AUTORCC ON)
target_include_directories(PellmoorViews PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(PellmoorViews PUBLIC PellmoorController Qt6::Widgets)
target_compile_options(PellmoorViews PRIVATE ${LOREWICK_WARNINGS})

# Every text of the application, the view model's included, is a key of the one translation file.
file(GLOB_RECURSE PELLMOOR_TRANSLATED_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
set(PELLMOOR_TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/Translations/Pellmoor_pt_BR.ts)
qt_add_translations(PellmoorViews
  TS_FILES ${PELLMOOR_TS_FILES}
  RESOURCE_PREFIX /i18n
  SOURCES ${PELLMOOR_TRANSLATED_SOURCES}
  LUPDATE_OPTIONS -locations none -no-obsolete)

add_executable(Pellmoor ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(Pellmoor PRIVATE PellmoorViews)
target_compile_options(Pellmoor PRIVATE ${LOREWICK_WARNINGS})

# For the translation check (Tests/PellmoorTests/Views): the tools and the file it reads.
set(PELLMOOR_TRANSLATION_CHECK_ARGS
  -DLUPDATE=$<TARGET_FILE:Qt6::lupdate> -DLRELEASE=$<TARGET_FILE:Qt6::lrelease>
  -DTS_FILE=${PELLMOOR_TS_FILES} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
  -P ${CMAKE_CURRENT_SOURCE_DIR}/Translations/CheckTranslations.cmake
  CACHE INTERNAL "")
