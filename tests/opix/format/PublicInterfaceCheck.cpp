// A program that links against libopix.so alone and includes only its public headers, as the measurement
// core does: it builds a data format, reads one from text, lays out a buffer, reads back through typed
// pointers, checks a dynamic_cast across the boundary and catches the library's exception by type.
// Exit code 0 when everything holds.
#include <opix/Component.h>
#include <opix/DataFormat.h>
#include <opix/ImageTraits.h>
#include <opix/OpixBuffer.h>
#include <opix/ParameterConversionError.h>
#include <opix/StringH.h>
#include <opix/SubComponent.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_failures = 0;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++g_failures;
    }
}

} // namespace

int main()
{
    opix::DataFormat format;
    auto* component = new opix::Component;
    component->setName("Lx3D 1");
    auto* range = new opix::SubComponent;
    range->setName("Range");
    range->setValueType("WORD");
    range->setSize(3072);
    range->setWidth(1536);
    component->addSubComponent(range);
    format.addComponent(component);
    check(format.dataSize() == 3072, "data size of a built format");

    opix::OpixBuffer buffer(&format, 2);
    uint16_t* values = nullptr;
    check(buffer.getWritePointer("Lx3D 1", "Range", 1, values) == 0 && values != nullptr, "typed write pointer");
    if (values != nullptr) {
        values[1535] = 4242;
    }
    const uint8_t* scan = buffer.getReadPointer(1);
    const int offset = buffer.getDataFormat()->getSubComponentOffset("Lx3D 1", "Range");
    uint16_t last = 0;
    if (scan != nullptr && offset >= 0) {
        std::memcpy(&last, scan + offset + 2 * 1535, sizeof last);
    }
    check(last == 4242, "the core's road: scan pointer plus offset");

    opix::DataFormat image;
    const int code = image.init("<QTRDATA valuetype=\"IMAGE\"><PARAMETER name=\"version\">2</PARAMETER>"
                                "<COMPONENT name=\"Image\"><PARAMETER name=\"HEIGHT\">4</PARAMETER>"
                                "<PARAMETER name=\"WIDTH\">8</PARAMETER><LINE name=\"Image\" valuetype=\"BYTE\">"
                                "<PARAMETER name=\"SIZE\">8</PARAMETER></LINE></COMPONENT></QTRDATA>");
    check(code == 0, "camera image reply read");
    const auto* traits = dynamic_cast<const opix::ImageTraits*>(image.getComponent(0)->getTraits());
    check(traits != nullptr && traits->getSizeX() == 8, "dynamic_cast of traits made by the library");

    bool caught = false;
    try {
        opix::DataFormat bad;
        bad.init("<QTRDATA valuetype=\"SCAN\"><COMPONENT><PARAMETER name=\"HEIGHT\">tall</PARAMETER>"
                 "<LINE/></COMPONENT></QTRDATA>");
    } catch (const opix::ParameterConversionError& error) {
        caught = std::string(error.what()) == "Error converting value of parameter: HEIGHT";
    }
    check(caught, "ParameterConversionError caught by type");

    check(format.toString().find("opix_data_format") != std::string::npos, "text of a format");
    return g_failures == 0 ? 0 : 1;
}
