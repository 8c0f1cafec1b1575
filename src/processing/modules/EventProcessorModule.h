// Places track events on the records of its domain. Events reach it in two ways: from input event buffers
// (the operator's events that the GUI inserts while the trolley moves; one may name a location ahead of the
// trolley and then waits until the km position reaches it), and in the output event buffer, the domain's own
// (other modules insert straight into it, and due input events are copied there). Every event of the output
// buffer is placed exactly once: its distance, location, location symbols and sample index are filled in,
// its index joins the event list of the record it belongs to, and one log line reports it. An event made at a
// distance of its own (a point measurement at its window) belongs to the record whose step holds that distance:
// it waits for that record where the data thread has not made it yet. An event a replay brings from a stored
// measurement stands on the step the run stored it on, with its stored Distance: it waits for that step alone; one
// the run stored before it was placed stands at the Distance its record holds, where the trolley was when it was
// sent, where the replay's loader found no other place for it (on the last step where the stored measurement ends
// before that Distance).
//
// The module runs after the kilometre module of its chain, so the km of the record it processes is written.
#pragma once

#include "processing/DataModule.h"
#include "processing/SignalDataAccessor.h"

#include <cstdint>
#include <string>

class CDataEvent;
struct CDataEventContent;

class CEventProcessorModule : public CDataModule {
public:
    using CDataModule::Init;

    // Base reset; no buffers, next output event 0, the names and the group empty.
    void Reset() override;
    // Binds the location and distance signals, finds the location group and reads the direction.
    void Start() override;
    // One more Process, so that what arrived since the last step is placed before the run ends.
    void Stop() override;
    void Process() override;

    // The output event buffer and the names; a null buffer raises ZavDataModuleException
    // "EventProcessorModule::Init - Invalid buffer handler" and stores nothing.
    virtual void Init(CDataVectorBuffer* outputBuffer, const std::string& distanceSignal,
                      const std::string& locationSignal, const std::string& kilometrageVariable);
    virtual void SetSecondInputBuffer(CDataVectorBuffer* buffer) { m_secondInput = buffer; }
    virtual void SetFirstInputBuffer(CDataVectorBuffer* buffer) { m_firstInput = buffer; }
    virtual void SetThirdInputBuffer(CDataVectorBuffer* buffer) { m_thirdInput = buffer; }
    // Copies the due events of the input buffer, strictly in index order, to the output buffer.
    virtual void ProcessInputBuffer(CDataVectorBuffer* buffer, double distance, double km, int recordIndex);
    // The event after the highest one the buffer's state marks handled; null when there is none yet. One the buffer
    // no longer holds (given to a newer event before it was placed) raises ZavDataModuleException.
    virtual CDataEvent* GetNextEvent(CDataVectorBuffer* buffer, int& index);
    // Due when the location is exactly 0 or the km has reached it in the direction of the kilometrage.
    virtual bool CheckEvent(const CDataEvent* event, double distance, double km);
    // Stamps the event with its position, marks it handled and, with attach, lists it on record s.
    virtual bool InsertEventAt(CDataVectorBuffer* buffer, CDataEvent* event, int index, double eventLocation,
                               double distance, double km, int64_t sampleIndex, bool attach);
    // Appends a copy to the output buffer; raises ZavDataModuleException where the buffer holds as many events not
    // stored yet as it has records, rather than give one of them away.
    virtual void CopyToOutput(const CDataEvent* event);

    CDataVectorBuffer* GetOutputBuffer() const { return m_output; }
    int32_t GetNextOutputEvent() const { return m_nextOutputEvent; }
    const std::string& GetLocationGroup() const { return m_locationGroup; }
    int32_t GetDirection() const { return m_direction; }

protected:
    bool ProcessData(int recordIndex) override;

private:
    // Where an event of the output buffer is placed while the record of recordIndex is processed: on that record,
    // on the earlier one it was inserted for, or on the one whose step holds its own distance. False when that
    // record is still to come: the event waits for it (at the stop, the last record takes it).
    bool PlaceOfOutputEvent(const CDataEventContent& content, int recordIndex, double& distance, double& km,
                            int64_t& sample) const;
    // Places at the record whose step holds the track position: false while that step is still to come (at the
    // stop, the last record takes it). Gives the record and its km where the output still holds it, else leaves
    // them; a record without km gives unknownKm.
    bool PlaceAtDistance(double metres, int recordIndex, double unknownKm, int64_t& sample, double& km) const;
    // Places at the record of the step: false while it is still to come (at the stop, the last record takes it).
    // Gives the record and its km where the output still holds it, else leaves them; a record without km gives
    // unknownKm.
    bool PlaceOnStep(int64_t step, int recordIndex, double unknownKm, int64_t& sample, double& km) const;
    // Whether the output still holds the record.
    bool HoldsRecord(int64_t index) const;
    // Whether the input event is due on the record of recordIndex, and where it is placed: a replayed one on the step
    // the run stored it on, once that step is made; any other once its location is reached, where it was sent.
    bool TakeInputPlace(CDataVectorBuffer* buffer, CDataEvent* event, int index, double distance, int recordIndex,
                        double& km, int64_t& sample);
    // A replayed event on the step the run stored it on, once the replay has made it; at the stop of a replay that
    // did not reach it, on the last step made. An event whose step has left the ring of steps before it was read
    // raises: it would be stored elsewhere than the run stored it.
    bool TakeStoredStep(const CDataEventContent& content, int index, int recordIndex, double& km, int64_t& sample);
    // Tells the operator an event placed on the run's last step, though it names a location the run did not reach.
    void TellLocationNotReached(const CDataEventContent& content, int recordIndex);
    // An operator's event sent during a run stands where the trolley was when it was sent, however far behind the
    // card the data thread runs: at the track position of the first card sample taken after it, on the record
    // whose step holds that position. Writes that distance into the event and gives the record and its km; false
    // while the distance resampler has not examined the sample or not made the step yet (at the stop, the run's
    // last position stands in, and the operator is told).
    bool TakeSendingPlace(CDataVectorBuffer* buffer, CDataEvent* event, int index, int recordIndex, double& km,
                          int64_t& sample);
    // Tells the operator an event placed where the trolley was after it was sent.
    void TellSendingPlaceLost(const CDataEventContent& content, bool runStopped);
    // Writes the event's place into it, and the event placed on its record before it (-1 for none), taken from its
    // readers while it is committed in the buffer.
    void PlaceEvent(CDataVectorBuffer* buffer, CDataEvent* event, int index, double distance, double km,
                    int64_t sampleIndex, int previousOnStep);
    CSignal* FindSignal(const std::string& symbol) const;
    void ReadDirection();

    CDataVectorBuffer* m_output = nullptr;
    CDataVectorInfo* m_outputInfo = nullptr;
    CDataVectorBufferState* m_outputState = nullptr;
    CDataVectorBuffer* m_secondInput = nullptr;
    CDataVectorBuffer* m_firstInput = nullptr;
    CDataVectorBuffer* m_thirdInput = nullptr;
    int32_t m_nextOutputEvent = 0;
    // While the stop places the events still waiting: each is placed whatever its location says.
    bool m_placingAtStop = false;
    std::string m_locationName;
    CSignalDataAccessor<double> m_location;
    std::string m_locationGroup;
    // The step of the location's domain: the records follow each other one step apart from 0.
    double m_step = 0.0;
    std::string m_distanceName;
    CSignalDataAccessor<double> m_distance;
    std::string m_kilometrageName;
    int32_t m_direction = 1;
};
