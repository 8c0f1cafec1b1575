// Small builders of data formats for the opix tests.
#pragma once

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/SubComponent.h>

#include <initializer_list>
#include <string>

// The members are filled by position from braces, so their order is part of every call. The size
// counts bytes per row and the width values per row; neither is derived from the other or from the
// type.
struct FieldLayout {
    const char* name;
    unsigned size;
    unsigned width;
    const char* valueType;
};

// The field is made with new and has to be handed to a component.
inline opix::SubComponent* makeField(const FieldLayout& layout)
{
    auto* field = new opix::SubComponent;
    field->setName(layout.name);
    field->setSize(layout.size);
    field->setWidth(layout.width);
    field->setValueType(layout.valueType);
    return field;
}

// Fields get their offsets from their order in the list. Null traits mean a component without any.
inline opix::Component* makeComponent(const char* name, unsigned height, std::initializer_list<FieldLayout> fields,
                                      opix::Traits* traits = nullptr)
{
    auto* component = new opix::Component(traits);
    component->setName(name);
    component->setValueType("SCAN");
    component->setHeight(height);
    for (const FieldLayout& layout : fields) {
        component->addSubComponent(makeField(layout));
    }
    return component;
}

// The profile format the measurement core reads: "Lx3D 1" with 1536 range values and 4 marks.
inline void addProfileComponent(opix::DataFormat& format)
{
    // 1536 words of 2 bytes and 4 integers of 4 bytes give the sizes.
    format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 3072, 1536, "WORD"}, {"Mark", 16, 4, "INT"}}));
}
