// Gives every record of a domain its kilometre position "km" in metres:
//
//     km = start km + correction + direction x track distance
//
// Start km and direction come from the run-time configuration ("StartKm", "Kilometrage"); the correction
// is an offset that the track events of the run change: "CHKM" (the km here is a given value), "CORKM"
// (shift the km by a length) and "TurnVehicle" (the trolley now faces the other way). An event placed on
// a record takes effect at the next record.
//
// The master (first module of the main chain) reads those events and keeps the correction; a slave (the
// point-measurement chain) computes its own km signal from its own track signal with the master's
// current formula, so a point measurement carries the km that the main measurement has there.
#pragma once

#include "processing/DataModule.h"
#include "processing/SignalDataAccessor.h"

#include <cstdint>
#include <string>

class CSignal;
class CDataEventParam;
class CVariable;

class CKmModule : public CDataModule {
public:
    CKmModule();

    // Base reset; filter "CHKM|CORKM|TurnVehicle", names empty, no variables and no master, correction and
    // start km 0, direction 1.
    void Reset() override;
    // Binds the track and km signals; the master also reads start km, direction and orientation and
    // starts from correction 0.
    void Start() override;
    // Processes every record still pending, without the missing-data check.
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& trackSignal, const std::string& kmSignal,
                            const std::string& startKmVariable, const std::string& kilometrageVariable,
                            const std::string& orientationVariable, const std::string& lastStopVariable);
    // Makes this module a slave of the master; a null master raises ZavLogicException
    // "KmModule::InistAsSlave - invalid Master KM Module!" and stores nothing.
    virtual void InistAsSlave(const std::string& trackSignal, const std::string& kmSignal, CKmModule* master);
    // The correction that makes the current km read the new km.
    virtual void ChangeKm(double currentKm, double newKm);
    // Shifts the km by the length in the direction of the kilometrage.
    virtual void CorrectKm(double currentKm, double length);
    // Applies the km events placed on the record before the given one.
    virtual void ProcessEvent(int recordIndex);
    // start km + correction + direction x track distance, with this module's values at the moment of the
    // call (a slave asks its master).
    virtual double CalcKm(double trackDistance) const;
    virtual double GetKmAtRecord(int recordIndex) const;
    virtual double GetMasterKmAtRecord(int recordIndex) const;
    // Keeps the km of the record and counts the other way from there.
    virtual void TurnVehicle(int recordIndex, int32_t newDirection);

    double GetCorrection() const { return m_correction; }
    double GetStartKm() const { return m_startKm; }
    int32_t GetDirection() const { return m_direction; }
    int32_t GetOrientation() const { return m_orientation; }
    CKmModule* GetMaster() const { return m_master; }
    bool IsSlave() const { return m_master != nullptr; }

protected:
    bool ProcessData(int recordIndex) override;

private:
    static constexpr const char* kEventFilter = "CHKM|CORKM|TurnVehicle";

    CSignal* FindSignal(const std::string& symbol) const;
    CVariable* FindVariable(const std::string& name) const;
    double TrackAt(int recordIndex) const;
    // The value of the event's parameter in metres; false when the parameter is missing or no number.
    static bool ReadLength(const CDataEventParam* parameter, double& metres);

    double m_correction = 0.0;
    double m_startKm = 0.0;
    int32_t m_direction = 1;
    int32_t m_orientation = 0;
    std::string m_startKmName;
    CVariable* m_startKmVariable = nullptr;
    std::string m_kilometrageName;
    CVariable* m_kilometrageVariable = nullptr;
    std::string m_orientationName;
    CVariable* m_orientationVariable = nullptr;
    std::string m_lastStopName;
    CVariable* m_lastStopVariable = nullptr;
    std::string m_trackName;
    CSignal* m_trackSignal = nullptr;
    CSignalDataAccessor<double> m_track;
    std::string m_kmName;
    CSignal* m_kmSignal = nullptr;
    CSignalDataAccessor<double> m_km;
    CKmModule* m_master = nullptr;
};
