// Strips the characters that the C library classifies as white space (blank, tab, line feed, carriage
// return, vertical tab, form feed) from both ends of a text.
#pragma once

#include <string>

std::string TrimText(const std::string& text);
