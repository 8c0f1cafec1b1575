// The cut of an event list's text into its Event elements and the stretches of text between them, by the
// elements' opening and closing tags. A tag inside a comment, a CDATA section or a processing instruction is
// text, not a tag; one of these that is not closed before the list ends is a damage of the element that holds
// it, not a cover over the rest of the list, and its tags are looked for as any others. An element whose closing
// tag is missing or damaged ends where the next one begins.
//
// The list is read in one pass whatever its damage: each opener's close is looked for from where the search
// for the one before it stopped, never again from the opener to the end of the list, so that a damaged file
// full of unclosed openers costs what a whole one costs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace EventListCut {

struct Stretch {
    enum class Kind { Between, Event };
    Kind kind = Kind::Between;
    // [begin, end) of the file's text.
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Hands take the stretches of the list's text [listBegin, listEnd) in the order of the file: the text before
// each element (empty where there is none), the element, and after the last the text up to listEnd. closed
// tells whether the list ends at listEnd with its closing tag: in a list that does not, what follows the last
// complete element is where the file was cut, and no stretch.
void Cut(const std::string& text, std::size_t listBegin, std::size_t listEnd, bool closed,
         const std::function<void(const Stretch&)>& take);

}  // namespace EventListCut
