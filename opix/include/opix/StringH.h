// The handle through which the library hands one text to its caller. The caller owns the handle, the library
// fills it once and owns the text inside it, so text memory never changes hands across the library boundary.
#pragma once

#include "Export.h"

#include <string>

namespace opix {

class OPIX_EXPORT StringH {
public:
    StringH();
    ~StringH();

    // A handle is filled once; a copy would have to share or duplicate library-owned text.
    StringH(const StringH&) = delete;
    StringH& operator=(const StringH&) = delete;

    // Throws StringHandleError "StringH already inited" when the handle already holds text; that text stays.
    void init(const std::string& text);
    void init(const char* text);

    // An empty text (never null) and 0 while the handle holds none.
    const char* c_str() const;
    unsigned length() const;

private:
    std::string* m_text;
};

} // namespace opix
