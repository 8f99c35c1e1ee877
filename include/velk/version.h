/* The door kit's version. The macros are the headers a door was built
 * against; velk_kit_version() and velk::kit::version() are the library it
 * runs with. A door may check that the major numbers agree: within one major
 * version every call keeps its meaning and the shared library its SONAME. */
#ifndef VELK_VERSION_H
#define VELK_VERSION_H

#define VELK_KIT_VERSION_MAJOR 1
#define VELK_KIT_VERSION_MINOR 0
#define VELK_KIT_VERSION_PATCH 0
#define VELK_KIT_VERSION_STRING "1.0.0"
/* One number that grows with every release: 10000 * major + 100 * minor + patch. */
#define VELK_KIT_VERSION \
    (VELK_KIT_VERSION_MAJOR * 10000 + VELK_KIT_VERSION_MINOR * 100 + VELK_KIT_VERSION_PATCH)

#endif
