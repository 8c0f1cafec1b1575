// Turns each record of the point-measurement domain into one "PointMeasurement" event whose results are the
// record's values of a configured list of signals. The operator's request (the event XML that the trolley
// model keeps in "PointMeasurementEvent") gives the event its description and parameters; the event is
// inserted into the module's own event buffer (point measurement) and into the output event buffer (the
// main one, where the main chain places it on the step of the measurement that holds its distance). Its
// distance is the record's track position, where its card samples were taken. The request is emptied after
// every record, so one request yields one pair of events.
#pragma once

#include "processing/DataModule.h"

#include <string>

class CDataVector;
class CSignal;
class CVariable;

class CPointMeasurementModule : public CDataModule {
public:
    CPointMeasurementModule();

    // Base reset; filter "PointMeasurement", no output buffer, no request variable.
    void Reset() override;
    // Finds the request variable; none raises "PointMeasurementModule::Start - Unknown variable : '%s'".
    void Start() override;
    void Stop() override;
    void Process() override;
    // Symbol, level, visibility, using, data version, the record's position and the results.
    bool FillEvent(int64_t sampleIndex, int argument, CDataEvent* event) override;

    // The signal symbols separated by "|" and the name of the request variable.
    virtual void SetParams(const std::string& signalList, const std::string& requestVariable);
    // Null raises ZavDataModuleException "DataModule::SetOutputEventBuffer - incorrect inicialization!".
    virtual void SetOutputEventBuffer(CDataVectorBuffer* buffer);
    // One result per non-empty name of the list, in list order.
    virtual void SetEventParams(CDataEvent* event, const std::string& signalList, int recordIndex,
                                const CDataVector& record);
    // The signal's value in the record as result "Value" with the attributes Unit, Type and Signal.
    virtual void AddSignalAsResult(CDataEvent* event, CSignal* signal, int recordIndex, const CDataVector& record);

    CDataVectorBuffer* GetOutputBuffer() const { return m_output; }
    const std::string& GetSignalList() const { return m_signalList; }

protected:
    bool ProcessData(int recordIndex) override;

private:
    static constexpr const char* kEventFilter = "PointMeasurement";

    CDataVectorBuffer* m_output = nullptr;
    CDataVectorInfo* m_outputInfo = nullptr;
    CDataVectorBufferState* m_outputState = nullptr;
    std::string m_requestName;
    CVariable* m_request = nullptr;
    std::string m_signalList;
    // The record's track position: its domain's resampling signal ("pmln"); the model's distance where the
    // record holds none.
    double RecordDistance(const CDataVector& record);

    // The record whose events FillEvent is filling.
    const CDataVector* m_record = nullptr;
    // FillEvent fills the event of the output buffer, which the track's event processor places.
    bool m_fillingOutput = false;
};
