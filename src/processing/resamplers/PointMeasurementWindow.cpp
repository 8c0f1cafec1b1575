/*
 * Keeps one record apart from the ring, with the card samples it was made from and its position,
 * until CopyInto writes it into a ring record. Open resets all of this except the record itself,
 * which NewRecord sizes and zeroes.
 */
#include "PointMeasurementWindow.h"

#include <algorithm>
#include <cstring>

void CPointMeasurementWindow::Open(int ownFirst, int ownLast, int positionSample)
{
    m_taken = false;
    m_ownFirst = ownFirst;
    m_ownLast = ownLast;
    m_positionSample = positionSample;
    // Stays -1 until Take names the samples really used.
    m_heldFirst = m_heldLast = -1;
    m_hasPosition = false;
    m_positionMetres = 0.0;
    m_positionIsOwn = true;
}

void CPointMeasurementWindow::Take(int first, int last)
{
    m_heldFirst = first;
    m_heldLast = last;
    m_taken = true;
}

void CPointMeasurementWindow::NotePosition(double metres, bool own)
{
    m_positionMetres = metres;
    m_positionIsOwn = own;
    m_hasPosition = true;
}

void CPointMeasurementWindow::Clear()
{
    Open(-1, -1, -1);
}

COwnedDataVector& CPointMeasurementWindow::NewRecord(int payloadBytes)
{
    m_record.Resize(payloadBytes);
    if (m_record.GetData() != nullptr)
        std::memset(m_record.GetData(), 0, static_cast<size_t>(m_record.GetSize()));
    return m_record;
}

void CPointMeasurementWindow::CopyInto(CDataVector& record, int index) const
{
    // The taken record spans the record layout; the ring's record may be larger (its event list after the values).
    const int bytes = std::min(record.GetSize(), m_record.GetSize());
    // Bytes of the ring's record past the copied length keep what they held.
    if (bytes > 0 && record.GetData() != nullptr)
        std::memcpy(record.GetData(), m_record.GetData(), static_cast<size_t>(bytes));
    record.SetTag(m_record.GetTag());
    record.SetKey(m_record.GetKey());
    // Tag and key come from the taken record, but the index must be the caller's.
    record.SetAbsIndex(index);
}
