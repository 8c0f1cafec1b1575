// What the trolley's data model offers its GUI connections beyond the data model hub: the buffer of the
// point measurements' events, the insertion of track events typed in the GUI and the measurement notes.
// The trolley's data model implements it beside CDataModel; a connection finds it on the model it serves.
#pragma once

#include <string>

class CDataVectorBuffer;

class CTVKDataModelGuiServices {
public:
    virtual ~CTVKDataModelGuiServices() = default;

    // The point-measurement event buffer (layout with a handler "events"); null when none.
    virtual CDataVectorBuffer* GetPointMeasurementEventBuffer() = 0;
    // Parses one event XML text, stamps it with the current distance and stores it in the GUI event
    // buffer; raises on a parse failure.
    virtual void InsertGuiEventXML(const std::string& eventXml) = 0;
    // The variable "MeasurementNotes" := text, and the measurement's notes file is written; false when
    // the file cannot be written.
    virtual bool SaveMeasurementNotes(const std::string& text) = 0;
};
