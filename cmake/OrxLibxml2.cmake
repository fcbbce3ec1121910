# libxml2's HTML parser as set-up cross-builds it (scripts/setup.sh): a static library in the
# dependency prefix, which only the grabber helper links.
find_library(ORX_LIBXML2_LIBRARY NAMES libxml2.a PATHS ${ORX_DEPS}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(ORX_LIBXML2_INCLUDE libxml/HTMLparser.h PATHS ${ORX_DEPS}/include/libxml2 NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORX_LIBXML2_LIBRARY OR NOT ORX_LIBXML2_INCLUDE)
    message(FATAL_ERROR "libxml2 not found in ${ORX_DEPS}: run scripts/setup.sh first")
endif()
add_library(orx_libxml2 STATIC IMPORTED)
set_target_properties(orx_libxml2 PROPERTIES IMPORTED_LOCATION ${ORX_LIBXML2_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${ORX_LIBXML2_INCLUDE}
                      INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC)
