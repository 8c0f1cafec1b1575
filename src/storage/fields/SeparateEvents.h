// The events of an events.xml that does not parse whole, each parsed on its own. The saver writes every event
// as one Event element of its own lines inside the EventList, so a damaged byte (a NUL in a value, a cut
// closing tag) spoils the document but only the element that holds it: the list's text is cut into its Event
// elements by their opening and closing tags (a tag inside a comment, a CDATA section or a processing
// instruction is text, not a tag), and each element, and each stretch of text between two, is parsed alone.
// What parses is appended to the event list; an element or stretch that does not is named by its number and
// byte and left out, and so is text between the elements that is more than blanks. The text after the last complete element of a list that is not closed (a file
// whose writer was killed) is the cut, not a damaged event.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace SeparateEvents {

// An element of the event list, or a stretch between two, that does not parse.
struct UnreadElement {
    // Its number among the elements of the list, counted as a whole document counts them; 0 for a stretch of
    // text between the elements, which does not take a number.
    int number = 0;
    // Where it begins in the file.
    std::size_t byte = 0;
    // "event 3 at byte 1234", or "text at byte 1300" for a stretch between elements (where the stretch begins).
    std::string place;
    // The parser's words, the offset counted in the file.
    std::string reason;
};

struct Outcome {
    // Whether the list ends with its closing tag; a list that does not was read up to the cut.
    bool closed = false;
    // In the order of the file.
    std::vector<UnreadElement> unread;
};

// Appends to eventList (of a document parsed with the options) whatever of the list's text, which begins at
// listBegin (after the opening tag of the EventList) in text, parses, element by element.
Outcome Append(const std::string& text, std::size_t listBegin, unsigned int options, pugi::xml_node eventList);

// Numbers the elements read from a list in the order of the file, stepping over the numbers of the unread
// ones, so that an element read keeps its number in the file.
class Numbering {
public:
    Numbering() = default;
    explicit Numbering(const std::vector<UnreadElement>& unread);
    // The number of the next element read.
    int Next();

private:
    std::vector<int> m_leftOut;  // ascending
    std::size_t m_passed = 0;
    int m_number = 0;
};

}  // namespace SeparateEvents
