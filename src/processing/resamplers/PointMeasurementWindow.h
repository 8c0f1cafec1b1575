// One point measurement's window of card samples and the record taken of it. The window's own samples are the
// sample before T and those from T on (T-1 to T+99, or to the newest sample at a stop); T places the point
// measurement on the track. The record is taken as soon as the window is complete, while the card still holds its
// samples, and kept until it may be stored: a request during a pause is stored at the resume (a pause at a pole
// may last minutes, far longer than the card's ring), and any request only once the distance resampler has
// examined T, so that it stands where its samples were taken however far behind the data thread runs. T's position
// is noted as soon as the distance resampler has examined it, while the record may still wait for the resume.
//
// Where the card gave the window's samples to newer ones before they were read, the record holds what is left of
// them or the nearest samples held after them: it is its own only when it holds no sample taken after the window.
#pragma once

#include "core/OwnedDataVector.h"

class CPointMeasurementWindow {
public:
    // The window's own samples ownFirst..ownLast, placed at the sample positionSample.
    void Open(int ownFirst, int ownLast, int positionSample);
    // The record was taken of the samples first..last.
    void Take(int first, int last);
    // The track position of the position sample as the distance resampler found it; own is false where it is that
    // of a sample examined after it (the card gave the position sample away before it was examined).
    void NotePosition(double metres, bool own);
    // The record was stored, or the run starts anew: no window.
    void Clear();

    bool IsTaken() const { return m_taken; }
    int OwnFirst() const { return m_ownFirst; }
    int OwnLast() const { return m_ownLast; }
    int PositionSample() const { return m_positionSample; }
    int HeldFirst() const { return m_heldFirst; }
    int HeldLast() const { return m_heldLast; }
    bool HasPosition() const { return m_hasPosition; }
    double PositionMetres() const { return m_positionMetres; }
    bool PositionIsOwn() const { return m_positionIsOwn; }

    // The record taken, of that many payload bytes, zeroed, before it is filled.
    COwnedDataVector& NewRecord(int payloadBytes);
    // Copies the taken record into a record of the output ring, which takes that index.
    void CopyInto(CDataVector& record, int index) const;

private:
    bool m_taken = false;
    int m_ownFirst = -1;
    int m_ownLast = -1;
    int m_positionSample = -1;
    int m_heldFirst = -1;
    int m_heldLast = -1;
    // Noted while the record waits: the distance resampler keeps the positions of the card's samples only as long
    // as the card's ring lasts, and a pause may outlast it.
    bool m_hasPosition = false;
    double m_positionMetres = 0.0;
    bool m_positionIsOwn = true;
    COwnedDataVector m_record;
};
