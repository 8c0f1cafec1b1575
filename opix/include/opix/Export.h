// The library is built with hidden symbols; only what carries OPIX_EXPORT is its interface. Exported classes
// take their vtables and typeinfo along, so a caller can dynamic_cast and catch objects the library made.
#pragma once

#define OPIX_EXPORT __attribute__((visibility("default")))

// For members of exported classes that are the library's own business.
#define OPIX_LOCAL __attribute__((visibility("hidden")))
