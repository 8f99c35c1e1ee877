# find_package(Velk): the Velk door kit. Velk::door links the shared
# library, Velk::door_static the static one; both carry the include path.
include(${CMAKE_CURRENT_LIST_DIR}/VelkTargets.cmake)
