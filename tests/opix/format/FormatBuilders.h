// Small builders of data formats for the opix tests.
#pragma once

#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/SubComponent.h>

#include <initializer_list>
#include <string>

struct FieldSpec {
    const char* name;
    unsigned size;
    unsigned width;
    const char* valueType;
};

inline opix::SubComponent* makeField(const FieldSpec& spec)
{
    auto* field = new opix::SubComponent;
    field->setName(spec.name);
    field->setSize(spec.size);
    field->setWidth(spec.width);
    field->setValueType(spec.valueType);
    return field;
}

inline opix::Component* makeComponent(const char* name, unsigned height, std::initializer_list<FieldSpec> fields,
                                      opix::Traits* traits = nullptr)
{
    auto* component = new opix::Component(traits);
    component->setName(name);
    component->setValueType("SCAN");
    component->setHeight(height);
    for (const FieldSpec& spec : fields) {
        component->addSubComponent(makeField(spec));
    }
    return component;
}

// The profile format the measurement core reads: "Lx3D 1" with 1536 range values and 4 marks.
inline void addProfileComponent(opix::DataFormat& format)
{
    format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 3072, 1536, "WORD"}, {"Mark", 16, 4, "INT"}}));
}
