/*
 * Cuts the name first, because pthread_setname_np refuses a longer one instead of shortening it.
 */
#include "ThreadName.h"

#include <pthread.h>

namespace {

const std::size_t kMaxThreadNameChars = 15;

}  // namespace

void SetCurrentThreadName(const std::string& name)
{
    ::pthread_setname_np(::pthread_self(), name.substr(0, kMaxThreadNameChars).c_str());
}
