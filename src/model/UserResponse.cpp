/*
 * Answers for the plain request, which takes no action and returns an empty text.
 */
#include "UserResponse.h"

std::string CUserResponse::Respond(const std::string&)
{
    return "";
}
