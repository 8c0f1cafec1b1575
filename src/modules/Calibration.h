// The calibration of one track segment in the calibration core: the segment, the calibration entry of
// cfg_zav.xml in use (name, date, note) and one descriptor per channel of the segment whose calibration
// is linear (k, q), which the operator can set or have computed. The data model creates and owns it
// while the GUI calibrates.
#pragma once

#include <string>
#include <vector>

class CCalibrationChannelDesc;
class CDataModel;
class CSegment;
class CSignal;

class CCalibration {
public:
    CCalibration() = default;
    virtual ~CCalibration();
    CCalibration(const CCalibration&) = delete;
    CCalibration& operator=(const CCalibration&) = delete;

    // No data model, no segment, empty texts, no descriptors.
    virtual void Reset();
    // Finds the segment by name and builds the descriptor list. An empty calibration name takes the
    // segment's used calibration with its date and note; a given name keeps the given date and note.
    // A null data model raises ZavLogicException "CCalibration::Init - invalid DataModel handler!", an
    // unknown segment ZavRuntimeException "CCalibration::Init - Segment='%s' - unknown segment!".
    // True once the calibration is set up.
    virtual bool Init(CDataModel* dataModel, const std::string& segmentName, const std::string& calibrationName,
                      const std::string& date, const std::string& note);
    virtual std::string GetSegmentName() const { return m_segmentName; }
    virtual std::string GetCalibrationName() const { return m_calibrationName; }
    virtual std::string GetDate() const { return m_date; }
    virtual void SetNote(const std::string& note) { m_note = note; }
    virtual std::string GetNote() const { return m_note; }
    virtual const std::vector<CCalibrationChannelDesc*>& GetChannelDescList() const { return m_channels; }
    // The first descriptor of that symbol; none raises ZavLogicException naming the symbol.
    virtual CCalibrationChannelDesc* GetCalibChannelDesc(const std::string& symbol) const;

    CSegment* GetSegment() const { return m_segment; }

private:
    void CreateChannelList();
    // True when the signal's channel is calibrated linearly (CCalibrationTypeKQ or derived).
    static bool IsCalibratable(const CSignal& signal);
    void DeleteChannels();

    CDataModel* m_dataModel = nullptr;
    std::string m_segmentName;
    CSegment* m_segment = nullptr;
    std::string m_calibrationName;
    std::string m_date;
    std::string m_note;
    std::vector<CCalibrationChannelDesc*> m_channels;
};
