// Fills every field of a message through reflection, recursively, with values that differ per field and
// per element and that exercise the encodings: negative numbers for signed and zigzag fields, the largest
// unsigned 64-bit value, doubles that are not whole numbers, texts with non-ASCII letters, bytes with 0x00
// and 0xFF, the last value of each enum (not its default). Two elements go into every repeated field.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace MessageFiller {

// Declared ahead because SetOne and AddOne call it for nested messages, while its definition below
// calls them.
inline void Fill(google::protobuf::Message& message, int seed);

namespace detail {

using google::protobuf::FieldDescriptor;

// The field name keeps texts of different fields apart, the seed those of different elements: a
// field "key" with seed 11 gets "key-11" and then the two letters.
inline std::string Text(const FieldDescriptor* field, int seed)
{
    return field->name() + "-" + std::to_string(seed) + " \xC3\xBC\xC5\xA1";  // "ü" and "š" in UTF-8
}

// The length 2 must be given: without it the string would end at the leading zero byte and start
// out empty.
inline std::string Bytes(int seed)
{
    return std::string("\x00\xFF", 2) + std::to_string(seed);
}

// Last in the order of declaration, which need not be the highest number. An enum has at least one
// value, so the index is never negative.
inline const google::protobuf::EnumValueDescriptor* LastValue(const FieldDescriptor* field)
{
    const google::protobuf::EnumDescriptor* type = field->enum_type();
    return type->value(type->value_count() - 1);
}

// Sets one singular field. Reflection demands the setter that matches the field's C++ type, hence
// the switch. Most values mix the seed with the field number, so that swapped fields show up: an
// int32 field number 3 with seed 1 gets -103.
inline void SetOne(google::protobuf::Message& message, const FieldDescriptor* field, int seed)
{
    const google::protobuf::Reflection* reflection = message.GetReflection();
    const int number = field->number();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: reflection->SetInt32(&message, field, -(seed * 100 + number)); break;
    case FieldDescriptor::CPPTYPE_INT64:
        // The magnitude lies above 2^40, so a value cut to 32 bits on its way would not compare
        // equal.
        reflection->SetInt64(&message, field, -(int64_t(1) << 40) - seed * 1000 - number);
        break;
    // Above the largest signed 32-bit value, so treating the field as signed would show.
    case FieldDescriptor::CPPTYPE_UINT32: reflection->SetUInt32(&message, field, 4000000000u + number); break;
    case FieldDescriptor::CPPTYPE_UINT64:
        reflection->SetUInt64(&message, field, std::numeric_limits<uint64_t>::max() - seed - number);
        break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
        // All terms are multiples of 1/16 and thus exact in binary: seed 1 and field number 2 give
        // -1233.3125.
        reflection->SetDouble(&message, field, -1234.5625 + seed + number * 0.125);
        break;
    case FieldDescriptor::CPPTYPE_FLOAT: reflection->SetFloat(&message, field, 0.5f + seed); break;
    case FieldDescriptor::CPPTYPE_BOOL: reflection->SetBool(&message, field, (seed + number) % 2 == 0); break;
    case FieldDescriptor::CPPTYPE_ENUM: reflection->SetEnum(&message, field, LastValue(field)); break;
    // Text and bytes share this C++ type and only type() tells them apart. They must not be mixed
    // up, as 0xFF is never valid in UTF-8 text.
    case FieldDescriptor::CPPTYPE_STRING:
        reflection->SetString(&message, field,
                              field->type() == FieldDescriptor::TYPE_BYTES ? Bytes(seed) : Text(field, seed));
        break;
    // MutableMessage creates the nested message if it is absent. Nothing limits the depth, so Fill
    // suits only message types that do not contain themselves, directly or through others.
    case FieldDescriptor::CPPTYPE_MESSAGE: Fill(*reflection->MutableMessage(&message, field), seed + 1); break;
    }
}

inline void AddOne(google::protobuf::Message& message, const FieldDescriptor* field, int seed)
{
    const google::protobuf::Reflection* reflection = message.GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: reflection->AddInt32(&message, field, -seed); break;
    case FieldDescriptor::CPPTYPE_INT64: reflection->AddInt64(&message, field, -(int64_t(1) << 50) - seed); break;
    case FieldDescriptor::CPPTYPE_UINT32: reflection->AddUInt32(&message, field, 3000000000u + seed); break;
    case FieldDescriptor::CPPTYPE_UINT64: reflection->AddUInt64(&message, field, (uint64_t(1) << 63) + seed); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: reflection->AddDouble(&message, field, 0.1 * seed - 7.75); break;
    case FieldDescriptor::CPPTYPE_FLOAT: reflection->AddFloat(&message, field, 0.25f * seed); break;
    // Fill passes seeds ending in 1 and 2, so the two elements are true and then false.
    case FieldDescriptor::CPPTYPE_BOOL: reflection->AddBool(&message, field, seed % 2 == 1); break;
    case FieldDescriptor::CPPTYPE_ENUM: reflection->AddEnum(&message, field, LastValue(field)); break;
    case FieldDescriptor::CPPTYPE_STRING:
        reflection->AddString(&message, field,
                              field->type() == FieldDescriptor::TYPE_BYTES ? Bytes(seed) : Text(field, seed));
        break;
    case FieldDescriptor::CPPTYPE_MESSAGE: Fill(*reflection->AddMessage(&message, field), seed + 1); break;
    }
}

}  // namespace detail

inline void Fill(google::protobuf::Message& message, int seed)
{
    const google::protobuf::Descriptor* descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const google::protobuf::FieldDescriptor* field = descriptor->field(i);
        if (field->is_repeated()) {
            // Multiplying by ten keeps the element seeds apart from the seed of the message: seed
            // 1 gives elements 11 and 12. If the elements are messages they are filled with 12 and
            // 13, and their own repeated fields go on with 121, 122 and 131, 132.
            detail::AddOne(message, field, seed * 10 + 1);
            detail::AddOne(message, field, seed * 10 + 2);
        } else {
            detail::SetOne(message, field, seed);
        }
    }
}

}  // namespace MessageFiller
