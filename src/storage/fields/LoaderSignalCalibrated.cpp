/*
 * Runs the signal's calibration over raw values that the bound channel field must already have put
 * into the record, so that field has to read before this one.
 */
#include "LoaderSignalCalibrated.h"

#include "core/DataVector.h"
#include "core/ZavException.h"
#include "model/SignalDataHandler.h"

bool CLoaderSignalCalibrated::Load(CDataVector* record, int fileRecordIndex)
{
    if (record == nullptr || !CLoaderSignalVirtual::Load(record, fileRecordIndex))
        return false;
    Calibrate(record);
    return true;
}

bool CLoaderSignalCalibrated::LoadNext(CDataVector* record)
{
    // Without a stored channel file there are no newly read raw values, so the record stays as it
    // is and the call still succeeds.
    if (record != nullptr && ReadsStoredFile())
        Calibrate(record);
    return true;
}

void CLoaderSignalCalibrated::Calibrate(CDataVector* record)
{
    if (m_handler == nullptr)
        return;
    try {
        m_handler->CalibrateSignal(*record);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderSignalCalibrated - Load", e);
    }
}
