// The handle through which the library hands a list of texts to its caller; filled once by the library
// (init, then one add per item) and read by the caller.
#pragma once

#include "Export.h"

#include <string>
#include <vector>

namespace opix {

class OPIX_EXPORT StringVH {
public:
    StringVH();
    ~StringVH();

    StringVH(const StringVH&) = delete;
    StringVH& operator=(const StringVH&) = delete;

    // Null when the handle holds no list or index is not below the count.
    const char* c_str(unsigned index) const;
    // 0 while the handle holds no list.
    unsigned length() const;

    // Filled by the library only. init throws StringHandleError "StringVH already inited" when a list exists;
    // add throws StringHandleError "StringVH not inited" before init.
    void init();
    void add(const std::string& text);
    void add(const char* text);

private:
    std::vector<std::string>* m_items;
};

} // namespace opix
