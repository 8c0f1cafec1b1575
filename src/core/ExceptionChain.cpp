/*
 * Follows the nested pointers inwards and appends each message; without a nested exception the
 * result is the plain message.
 */
#include "ExceptionChain.h"

#include <Poco/Exception.h>

std::string ExceptionMessageChain(const Poco::Exception& exception)
{
    std::string text = exception.message();
    for (const Poco::Exception* inner = exception.nested(); inner != nullptr; inner = inner->nested())
        text += " - " + inner->message();
    return text;
}
