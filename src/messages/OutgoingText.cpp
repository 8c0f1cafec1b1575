#include "OutgoingText.h"

#include "core/Utf8Text.h"

#include <google/protobuf/descriptor.h>

#include <set>
#include <string>
#include <vector>

namespace OutgoingText {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Whether a message of this type can hold a string at any depth. Signal data carries long lists of small
// number-only messages, which are then skipped as a whole instead of being walked one by one.
bool MayHoldStrings(const Descriptor* type, std::set<const Descriptor*>& examined)
{
    // A type met again through recursion is being answered further up.
    if (!examined.insert(type).second)
        return false;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        if (field->type() == FieldDescriptor::TYPE_STRING)
            return true;
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && MayHoldStrings(field->message_type(), examined))
            return true;
    }
    return false;
}

bool MayHoldStrings(const Descriptor* type)
{
    std::set<const Descriptor*> examined;
    return MayHoldStrings(type, examined);
}

// Each text is read where it lies: an event list may take megabytes, and a copy of each to check it would cost as
// much again, on fresh pages.
void RepairString(Message& message, const Reflection& reflection, const FieldDescriptor* field)
{
    std::string scratch;
    if (field->is_repeated()) {
        for (int i = 0; i < reflection.FieldSize(message, field); ++i) {
            const std::string& text = reflection.GetRepeatedStringReference(message, field, i, &scratch);
            if (!Utf8Text::IsValid(text))
                reflection.SetRepeatedString(&message, field, i, Utf8Text::Readable(text));
        }
        return;
    }
    const std::string& text = reflection.GetStringReference(message, field, &scratch);
    if (!Utf8Text::IsValid(text))
        reflection.SetString(&message, field, Utf8Text::Readable(text));
}

void RepairMessages(Message& message, const Reflection& reflection, const FieldDescriptor* field)
{
    if (!MayHoldStrings(field->message_type()))
        return;
    if (!field->is_repeated()) {
        MakeStringsValidUtf8(*reflection.MutableMessage(&message, field));
        return;
    }
    for (int i = 0; i < reflection.FieldSize(message, field); ++i)
        MakeStringsValidUtf8(*reflection.MutableRepeatedMessage(&message, field, i));
}

}  // namespace

void MakeStringsValidUtf8(Message& message)
{
    const Reflection* reflection = message.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor* field : fields) {
        if (field->type() == FieldDescriptor::TYPE_STRING)
            RepairString(message, *reflection, field);
        else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
            RepairMessages(message, *reflection, field);
    }
}

}  // namespace OutgoingText
